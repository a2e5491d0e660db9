// The line every benchmark prints for each figure that bench/run puts in its
// table:
//
//   @row <TAB> group <TAB> measurement <TAB> value <TAB> unit <TAB> floor <TAB> goal
//
// `floor` is the value of the same work's physical floor measured in the same
// run (empty when the figure has none); `goal` is "ratio<=X" (value / floor
// at most X), "value<=X" (the value at most X, in its unit), "value>=X" (at
// least X) or empty.
//
// Figures set against a goal of their own, outside that table, print
//
//   @goal <TAB> measure <TAB> now <TAB> goal
//
// with `now` and `goal` as text (bench/run prints them as a second table).
#pragma once
#include <cstdio>
#include <string>

namespace lum::bench {

inline void Row(const std::string& group, const std::string& measurement, double value, const char* unit,
                double floor = 0, const std::string& goal = {}) {
  char floorText[32] = "";
  if (floor > 0) std::snprintf(floorText, sizeof floorText, "%.6g", floor);
  std::printf("@row\t%s\t%s\t%.6g\t%s\t%s\t%s\n", group.c_str(), measurement.c_str(), value, unit, floorText,
              goal.c_str());
  std::fflush(stdout);
}

inline void Goal(const std::string& measure, const std::string& now, const std::string& goal) {
  std::printf("@goal\t%s\t%s\t%s\n", measure.c_str(), now.c_str(), goal.c_str());
  std::fflush(stdout);
}

inline std::string RatioGoal(double most) { return "ratio<=" + std::to_string(most).substr(0, 4); }
inline std::string ValueGoal(double most) { return "value<=" + std::to_string(static_cast<long long>(most)); }

}  // namespace lum::bench
