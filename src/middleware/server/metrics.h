// What the middleware counts about itself for an administrator's scraper:
// requests by function and outcome with their latency, sign-ons and
// connections, written in the Prometheus text exposition format (0.0.4).
// Counting a request is a few relaxed atomic adds on counters of its
// function, found without a lock; the text is made only when scraped.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lum::mwdb {
class Conn;
}

namespace lum::mw {

// How a request ended, as its series are labelled.
enum class Outcome {
  Ok,                  // status 0
  BusinessError,       // refused by the function's business rules
  Refused,             // any other refusal (rights, budget, malformed, database)
  CommunicationError,  // the client left while it ran (rolled back), or its reply was lost
};
inline constexpr int kOutcomes = 4;

// Upper bounds (seconds) of the request-latency histogram's buckets.
inline constexpr std::array<double, 14> kLatencyBuckets = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1,
                                                           0.25,  0.5,    1,     2.5,  5,     10,   30};

// What the server reads when scraped, beside the counters below.
struct MetricsGauges {
  int connectionsOpen = 0;
  int poolSize = 0;
  int poolInUse = 0;
  int poolOpen = 0;
  std::uint64_t poolWaits = 0;
  std::uint64_t statementHits = 0;
  std::uint64_t statementMisses = 0;
  std::uint64_t rollbacks = 0;
  std::optional<std::int32_t> businessDate;   // none when the books could not be read
  std::optional<double> lastBackupAgeSeconds;  // none without a successful backup
};

class Metrics {
 public:
  Metrics();
  Metrics(const Metrics&) = delete;
  Metrics& operator=(const Metrics&) = delete;

  // Gives each of `functions` series of its own. Any other function number
  // counts under function="other", so a client sending made-up numbers
  // cannot grow the text. Call before the first request is counted.
  void AddFunctions(const std::vector<std::int32_t>& functions);

  // Counts one request of `function` as its reply is about to be sent,
  // `seconds` after it arrived.
  void Request(std::int32_t function, Outcome outcome, double seconds) noexcept;
  void SignedOn() noexcept { signedOn_.fetch_add(1, std::memory_order_relaxed); }
  void SignedOff() noexcept { signedOn_.fetch_sub(1, std::memory_order_relaxed); }
  void SignOnFailed() noexcept { signOnFailures_.fetch_add(1, std::memory_order_relaxed); }
  // A reply (of a request counted already) that could not be sent.
  void ReplyFailed() noexcept { replyFailures_.fetch_add(1, std::memory_order_relaxed); }
  // A request run again because the database asked to repeat it.
  void Retried() noexcept { retries_.fetch_add(1, std::memory_order_relaxed); }

  // The whole exposition: the counters kept here and `gauges`.
  std::string Text(const MetricsGauges& gauges) const;

 private:
  struct Series {
    std::array<std::atomic<std::uint64_t>, kOutcomes> outcomes{};
    std::array<std::atomic<std::uint64_t>, kLatencyBuckets.size() + 1> buckets{};  // not cumulative; last +Inf
    std::atomic<std::uint64_t> sumMicros{0};
  };
  Series& Of(std::int32_t function) noexcept;

  std::map<std::int32_t, std::unique_ptr<Series>> functions_;  // fixed once serving
  Series other_;
  std::atomic<std::int64_t> signedOn_{0};
  std::atomic<std::uint64_t> signOnFailures_{0};
  std::atomic<std::uint64_t> retries_{0};
  std::atomic<std::uint64_t> replyFailures_{0};
};

// Reads into `g` what the books say: the business date and the age of the
// last successful backup (its end where recorded, else its start; measured
// on the system's clock, LUM_TODAY included, which wrote the row). Raises
// lum::Error when the books cannot be read.
void ReadBooksGauges(mwdb::Conn* db, MetricsGauges& g);

}  // namespace lum::mw
