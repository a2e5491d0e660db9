// Pieces shared by the sources of lumdb that are not part of its interface.
#pragma once
#include <cstdint>
#include <string>

#include "storage.h"

namespace lum::mwdb {

// Stores the salted PBKDF2 hash of `password` for opCode (replacing any
// earlier one) with the given salt bytes and iteration count. Raises
// lum::Error when the password is empty, longer than 11 GBK bytes or not
// encodable in GBK.
void StoreOperatorPassword(Conn* db, std::int32_t opCode, const std::string& password, const std::string& salt,
                           int iterations);

// Copies the current figures of the books into the history tables keyed by
// `date` and computes the account, project and project-year position
// summaries of that date. Runs inside the caller's transaction.
void ArchiveBooks(Conn* db, std::int32_t date);

// Closes the books of `date` and opens `newDate`: ArchiveBooks(date), adds
// each link's closing balance to its interest accumulation once per calendar
// day from `date` to `newDate` (and the sums to the account and project),
// releases the freezes that expire before newDate and moves ended freeze
// records to history, moves the day's journals (cash, positions, orders,
// operator log) to history, and sets every begin figure to the current one.
// Runs inside the caller's transaction.
void CloseDay(Conn* db, std::int32_t date, std::int32_t newDate);

// The connection in bulk mode (Conn::SetBulk) for its lifetime: on SQLite a
// bulk write whose indexes fit in memory writes each page once instead of
// spilling and re-reading it. Changes no result.
class BulkCache {
 public:
  explicit BulkCache(Conn* db) : db_(db) { db_->SetBulk(true); }
  ~BulkCache() {
    try {
      db_->SetBulk(false);
    } catch (const Error&) {
      // The connection keeps the larger cache; nothing else changes.
    }
  }
  BulkCache(const BulkCache&) = delete;
  BulkCache& operator=(const BulkCache&) = delete;

 private:
  Conn* db_;
};

// The calendar day before / after a YYYYMMDD date.
std::int32_t PreviousDay(std::int32_t date);
std::int32_t NextDay(std::int32_t date);

}  // namespace lum::mwdb
