// Packet codec throughput on a 100,000-row x 10-column section.
//
//   scan          memchr over the encoded bytes counting separators: the floor
//   decode        TUnpack::Open (copy + tokenise; values not converted)
//   materialise   decode plus AsString of every value
//   encode        TPack with 10 names and 1,000,000 values
//
// Prints decode/scan and materialise/scan at the end.
#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "protocol/packet.h"
#include "report.h"

namespace {

constexpr int kRows = 100000;
constexpr int kCols = 10;

// Built once on first use and then shared, in row-major order: columns 0, 4 and 8 hold 100000+r,
// columns 1, 5 and 9 hold "600" followed by r%1000, columns 2 and 6 hold r*12.25 through to_string
// (r=2 gives "24.500000"), column 3 holds a fixed multibyte text and column 7 holds "A".
const std::vector<std::string>& Values() {
  static const std::vector<std::string> values = [] {
    std::vector<std::string> v;
    v.reserve(static_cast<std::size_t>(kRows) * kCols);
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        switch (c % 4) {
          case 0: v.push_back(std::to_string(100000 + r)); break;
          case 1: v.push_back("600" + std::to_string(r % 1000)); break;
          case 2: v.push_back(std::to_string(r * 12.25)); break;
          default: v.push_back(c == 3 ? "项目股票" : "A"); break;
        }
      }
    return v;
  }();
  return values;
}

// The column count is set first and then the row count, and the field names go in before any
// value, so the 1,000,000 values fill the section row by row in the order Values made them.
std::string Encode() {
  lum::TPack p;
  auto& s = p.GetSection(0);
  s.SetRange(kCols, kRows);
  for (int c = 0; c < kCols; ++c) s.AddField("field_" + std::to_string(c));
  for (const auto& v : Values()) s.AddValue(v);
  return std::string(p.Bytes());
}

// Encoded once and shared by scan, decode, materialise and the final byte count; BM_Encode calls
// Encode itself on every pass, so its time includes building the pack and copying it out.
const std::string& Encoded() {
  static const std::string bytes = Encode();
  return bytes;
}

void BM_Encode(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Encode());
}

void BM_Scan(benchmark::State& state) {
  const std::string& b = Encoded();
  for (auto _ : state) {
    std::size_t n = 0;
    const char* p = b.data();
    const char* end = p + b.size();
    // Each byte 1 found is counted and the search restarts just past it, so the buffer is walked
    // once; the loop ends when memchr returns null.
    while (const void* q = std::memchr(p, 1, static_cast<std::size_t>(end - p))) {
      ++n;
      p = static_cast<const char*>(q) + 1;
    }
    benchmark::DoNotOptimize(n);
  }
}

void BM_Decode(benchmark::State& state) {
  const std::string& b = Encoded();
  // One TUnpack is reused, so every Open call repeats the full copy and tokenise on the same
  // bytes.
  lum::TUnpack u;
  for (auto _ : state) {
    u.Open(b.data(), static_cast<std::int64_t>(b.size()));
    benchmark::DoNotOptimize(u.GetSection(0).RowCount());
  }
}

void BM_Materialise(benchmark::State& state) {
  const std::string& b = Encoded();
  lum::TUnpack u;
  for (auto _ : state) {
    u.Open(b.data(), static_cast<std::int64_t>(b.size()));
    auto& s = u.GetSection(0);
    std::size_t total = 0;
    // Every one of the 100,000 x 10 cells is converted, and the sizes are summed so that the
    // conversions stay in use and are not optimised away.
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) total += s.Value(r, c).AsString().size();
    benchmark::DoNotOptimize(total);
  }
}

BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Materialise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Times are kept by benchmark name for Finalize to look up, in the milliseconds set by Unit on
    // each benchmark.
    for (const auto& r : runs) times_[r.benchmark_name()] = r.GetAdjustedCPUTime();  // processor time: other processes on the machine weigh less
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // Each ratio below is that benchmark's time divided by the scan floor, so a decode/scan of 2.0
    // means decoding takes twice as long as the memchr pass.
    double scan = times_["BM_Scan"];
    std::cout << "bytes: " << Encoded().size() << "\n"
              << "decode/scan: " << times_["BM_Decode"] / scan << "\n"
              << "materialise/scan: " << times_["BM_Materialise"] / scan << "\n"
              << std::flush;
    using lum::bench::Row;
    Row("codec", "scan: memchr over 100,000 x 10 values (floor)", scan, "ms");
    Row("codec", "decode: TUnpack::Open", times_["BM_Decode"], "ms", scan, lum::bench::RatioGoal(2));
    Row("codec", "materialise: decode + AsString of all", times_["BM_Materialise"], "ms", scan,
        lum::bench::RatioGoal(3));
    Row("codec", "encode: TPack of 1,000,000 values", times_["BM_Encode"], "ms", scan, lum::bench::RatioGoal(3));
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The custom reporter is handed to the runner, so ReportRuns gathers every time before Finalize
  // prints the ratios and rows.
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
