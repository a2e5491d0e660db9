// The whole check of the books of one date: the invariants of
// middleware/db/books_check.h plus the level sums of the data checks (6352
// cash, 6353 positions, at project and at account level), through the same
// code those functions run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "middleware/db/books_check.h"
#include "middleware/db/schema.h"
#include "middleware/server/functions/business_functions.h"
#include "protocol/number.h"

namespace lum::mw {

// One line per row of the cash and position checks that differs.
inline std::vector<std::string> LevelSumBreaches(mwdb::Conn* db, std::int32_t date) {
  std::vector<std::string> out;
  auto money = [](double v) { return FormatFixed(mwdb::RoundMoney(v), 2); };
  for (int level : {1, 2}) {
    const std::string who = level == 1 ? "project " : "account ";
    for (const CashCheckRow& r : CashCheck(db, level, date, true))
      out.push_back("cash check, " + who + std::to_string(r.id) + ": begin " + money(r.upperBegin) + " against links " +
                    money(r.linkBegin) + ", current " + money(r.upperCurrent) + " against links " +
                    money(r.linkCurrent));
    for (const StockCheckRow& r : StockCheck(db, level, date, true))
      out.push_back("position check, " + who + std::to_string(r.id) + " " + r.exchange + "/" + r.code + "/" + r.bs +
                    ": begin " + std::to_string(r.upperBegin) + " against holders " + std::to_string(r.holderBegin) +
                    ", current " + std::to_string(r.upperCurrent) + " against holders " +
                    std::to_string(r.holderCurrent));
  }
  return out;
}

// Every breach of the books of `date` (the business date or an archived
// day), one line each. Read-only; raises lum::Error for a date without books.
inline std::vector<std::string> CheckAllBooks(mwdb::Conn* db, std::int32_t date) {
  return mwdb::CheckBooks(db, date, LevelSumBreaches);
}

}  // namespace lum::mw
