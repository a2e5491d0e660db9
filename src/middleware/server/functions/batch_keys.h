// Keyed repeats of batch instructions. A batch window sends each record's
// booking with a key (`vc_batch_key`) that names the record; the function
// stores the key in its own write transaction together with the booking.
// A request whose key is stored already books nothing and is answered with
// status 0, the stored serial number and `c_repeated` "1", so a batch run
// repeated after a failure (or a crash between the booking and the mark in
// the file) never books a record twice. The keys live in
// "lumwinsql2..batchkeys" (part of the schema, reachable by no SQL text);
// the daily initialisation drops those older than mwdb::kBatchKeyDays.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "middleware/db/sql.h"
#include "middleware/server/server.h"

namespace lum::mw {

class BatchKey {
 public:
  // Reads the request's `vc_batch_key` (none when the field is missing or
  // empty). Construct inside the function's write transaction and ask for a
  // repeat after the rights and link checks, so that a key is answered only
  // to an operator who may book on the link, but before the other refusals:
  // a repeat is answered even when the booking could not be made again. A
  // key longer than 128 characters is refused (1010).
  BatchKey(CallContext& call, TUnpackSection& request, std::int32_t function);

  // The answer to a repeat: status 0, "l_serial_no" of the stored booking
  // and "c_repeated" "1". Nothing without a key or for a new key. A key
  // stored by another function is refused (1010). On a database made
  // before the key table existed a keyed request fails (status 1) with a
  // text that says so; requests without a key are served as before.
  std::optional<Reply> Repeat();
  // The answer to a repeat of a request that booked several lines under one
  // key: status 0 and one row per line, in the order of the lines, with its
  // "l_serial_no" and "c_repeated" "1". Refuses and fails like Repeat.
  std::optional<Reply> RepeatLines();
  // Stores the key with the first line's serial number and one entry for
  // each further line: the key, a character no request can carry (0x01,
  // the packet's separator) and the line's number, so that no key a client
  // sends ever meets them. Inside the caller's transaction, like Store.
  void StoreLines(const std::vector<std::int64_t>& serials);
  // Stores the key with the booking's business date and serial number
  // (nothing without a key). Runs inside the caller's transaction, before
  // its commit, so the key exists exactly when the booking does.
  void Store(std::int64_t serial);
  // The same with the business date the caller has read already.
  void Store(std::int64_t serial, std::int32_t businessDate);

 private:
  // The serial number stored under `key` by this function; none for a new
  // key; refuses a key of another function (1010).
  std::optional<std::int64_t> Lookup(const std::string& key);
  void Insert(const std::string& key, std::int64_t serial, std::int32_t businessDate);

  CallContext& call_;
  std::string key_;
  std::int32_t function_;
};

}  // namespace lum::mw
