/*
 * Counts each request under its function's series of relaxed atomic counters and renders those,
 * with gauges gathered elsewhere, as Prometheus text when scraped. AddFunctions builds the
 * function map before serving. Request then looks a function up without locking, falling back to
 * the shared "other" series, and bumps its outcome, latency bucket and microsecond sum. Text walks
 * the map in ascending function order, then "other", turning per-bucket counts into cumulative
 * ones. ReadBooksGauges queries the books for the business date and the newest successful backup,
 * which it turns into an age on the system clock.
 */
#include "middleware/server/metrics.h"

#include <ctime>

#include "middleware/db/schema.h"
#include "middleware/db/sql.h"
#include "protocol/clock.h"

#include <algorithm>
#include <cstdio>

namespace lum::mw {
namespace {

// Indexed by static_cast<int>(Outcome) in Request and by o in Text, so the order must stay Ok,
// BusinessError, Refused, CommunicationError.
const char* const kOutcomeLabels[kOutcomes] = {"ok", "business_error", "refused", "communication_error"};

// A number as the exposition format writes it (counters exact below 1e15).
std::string Number(double v) {
  // %.15g keeps fifteen significant digits, so integers up to 999999999999999 print exactly and
  // bounds print short (0.0025 as "0.0025", 30 as "30"); 1e15 and above switch to exponent form.
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", v);
  return text;
}

// Writes the HELP and TYPE lines once per family, before its samples; help is written unescaped,
// so callers pass text without backslashes or newlines.
void Head(std::string& out, const char* name, const char* type, const char* help) {
  out += "# HELP ";
  out += name;
  out += ' ';
  out += help;
  out += "\n# TYPE ";
  out += name;
  out += ' ';
  out += type;
  out += '\n';
}

// labels arrive already formatted as name="value" pairs joined by commas; an empty string gives a
// bare metric name.
void Sample(std::string& out, const std::string& name, const std::string& labels, double value) {
  out += name;
  if (!labels.empty()) out += "{" + labels + "}";
  out += ' ';
  out += Number(value);
  out += '\n';
}

void One(std::string& out, const char* name, const char* type, const char* help, double value) {
  Head(out, name, type, help);
  Sample(out, name, {}, value);
}

}  // namespace

Metrics::Metrics() = default;

// Numbers already present are skipped, so repeats neither reset counts nor add entries; the map is
// changed without a lock, so this must finish before any concurrent Request.
void Metrics::AddFunctions(const std::vector<std::int32_t>& functions) {
  for (std::int32_t f : functions)
    if (!functions_.count(f)) functions_.emplace(f, std::make_unique<Series>());
}

// Only reads the map, which stays fixed while serving, so concurrent callers need no lock; an
// unknown number lands in other_.
Metrics::Series& Metrics::Of(std::int32_t function) noexcept {
  auto it = functions_.find(function);
  return it == functions_.end() ? other_ : *it->second;
}

void Metrics::Request(std::int32_t function, Outcome outcome, double seconds) noexcept {
  Series& s = Of(function);
  s.outcomes[static_cast<int>(outcome)].fetch_add(1, std::memory_order_relaxed);
  // lower_bound finds the first bound not below seconds, so a value equal to a bound counts in
  // that bucket as "le" requires: 0.01 gives index 3, 0.011 gives 4, and anything above 30 gives
  // 14, the extra +Inf slot.
  const auto bucket = std::lower_bound(kLatencyBuckets.begin(), kLatencyBuckets.end(), seconds) - kLatencyBuckets.begin();
  s.buckets[static_cast<std::size_t>(bucket)].fetch_add(1, std::memory_order_relaxed);
  // Negative durations count as zero and the rest round to the nearest microsecond: 0.0123456 s
  // adds 12346.
  s.sumMicros.fetch_add(static_cast<std::uint64_t>(std::max(0.0, seconds) * 1e6 + 0.5), std::memory_order_relaxed);
}

// Each counter is loaded on its own, so a scrape racing a Request may show a sum, count or outcome
// total one request apart.
std::string Metrics::Text(const MetricsGauges& gauges) const {
  std::vector<std::pair<std::string, const Series*>> series;
  for (const auto& [function, s] : functions_) series.emplace_back(std::to_string(function), s.get());
  series.emplace_back("other", &other_);

  std::string out;
  out.reserve(4096 + series.size() * 2048);
  Head(out, "middleware_requests_total", "counter",
       "Requests answered, by function number and outcome (ok, business_error, refused, communication_error).");
  // Every series writes all four outcomes, zeros included, so the label set never changes between
  // scrapes.
  for (const auto& [function, s] : series)
    for (int o = 0; o < kOutcomes; ++o)
      Sample(out, "middleware_requests_total",
             "function=\"" + function + "\",outcome=\"" + kOutcomeLabels[o] + "\"",
             static_cast<double>(s->outcomes[static_cast<std::size_t>(o)].load(std::memory_order_relaxed)));

  Head(out, "middleware_request_duration_seconds", "histogram",
       "Time from a request's arrival to its reply being ready to send, by function number.");
  for (const auto& [function, s] : series) {
    const std::string fn = "function=\"" + function + "\"";
    std::uint64_t cumulative = 0;
    // Runs one step past the bounds for the +Inf slot; with per-bucket counts 2, 0, 1 the samples
    // read 2, 2, 3, and the final total serves as _count.
    for (std::size_t b = 0; b <= kLatencyBuckets.size(); ++b) {
      cumulative += s->buckets[b].load(std::memory_order_relaxed);
      const std::string le = b < kLatencyBuckets.size() ? Number(kLatencyBuckets[b]) : "+Inf";
      Sample(out, "middleware_request_duration_seconds_bucket", fn + ",le=\"" + le + "\"",
             static_cast<double>(cumulative));
    }
    Sample(out, "middleware_request_duration_seconds_sum", fn,
           static_cast<double>(s->sumMicros.load(std::memory_order_relaxed)) / 1e6);
    Sample(out, "middleware_request_duration_seconds_count", fn, static_cast<double>(cumulative));
  }

  One(out, "middleware_reply_failures_total", "counter",
      "Replies that could not be sent (the client gone or not reading); their requests count by outcome too.",
      static_cast<double>(replyFailures_.load(std::memory_order_relaxed)));
  One(out, "middleware_connections_open", "gauge", "Client connections being served.", gauges.connectionsOpen);
  One(out, "middleware_connections_signed_on", "gauge", "Client connections with a completed sign-on.",
      static_cast<double>(signedOn_.load(std::memory_order_relaxed)));
  One(out, "middleware_sign_on_failures_total", "counter", "Sign-on attempts refused.",
      static_cast<double>(signOnFailures_.load(std::memory_order_relaxed)));
  One(out, "middleware_pool_connections_max", "gauge", "Database connections the pool may open (--pool-size).",
      gauges.poolSize);
  One(out, "middleware_pool_connections_open", "gauge", "Database connections open, in use or idle.",
      gauges.poolOpen);
  One(out, "middleware_pool_connections_in_use", "gauge", "Database connections held by requests.",
      gauges.poolInUse);
  One(out, "middleware_pool_waits_total", "counter",
      "Times a request found every database connection in use and waited for one.",
      static_cast<double>(gauges.poolWaits));
  One(out, "middleware_statement_cache_hits_total", "counter",
      "Statements taken already prepared from a connection's statement cache.",
      static_cast<double>(gauges.statementHits));
  One(out, "middleware_statement_cache_misses_total", "counter",
      "Statements prepared because the connection's cache had none free for the text.",
      static_cast<double>(gauges.statementMisses));
  One(out, "middleware_request_retries_total", "counter",
      "Requests run again because the database reported a conflict (lost serialisation, deadlock, busy).",
      static_cast<double>(retries_.load(std::memory_order_relaxed)));
  One(out, "middleware_transaction_rollbacks_total", "counter", "Write transactions ended without a commit.",
      static_cast<double>(gauges.rollbacks));
  // Optional gauges are left out of the text entirely when unset, not written as zero.
  if (gauges.businessDate)
    One(out, "middleware_business_date", "gauge", "The books' business date, as the number YYYYMMDD.",
        *gauges.businessDate);
  if (gauges.lastBackupAgeSeconds)
    One(out, "middleware_last_backup_age_seconds", "gauge",
        "Seconds since the end of the newest successful backup recorded in the books.",
        *gauges.lastBackupAgeSeconds);
  return out;
}

void ReadBooksGauges(mwdb::Conn* db, MetricsGauges& g) {
  // businessDate stays unset when the query yields no value.
  if (auto date = mwdb::QueryInt(db, "select l_init_date from " + mwdb::Cur("systeminfo")))
    g.businessDate = static_cast<std::int32_t>(*date);
  // A job's end where it is recorded, else its start (rows of earlier versions).
  mwdb::Statement done(db, "select l_date, l_time, l_end_date, l_end_time from " + mwdb::Sys("lumbackup") +
                               " where c_backup_flag = '1'");
  // Zero means no successful backup row was seen; times pack as date times 1000000 plus HHMMSS, so
  // max orders them by time.
  std::int64_t newest = 0;  // YYYYMMDDHHMMSS
  while (done.Step()) {
    // Column 2 is l_end_date: a null or non-positive end means only the start (columns 0 and 1) is
    // known.
    const bool ended = !done.IsNull(2) && done.Int(2) > 0;
    newest = std::max(newest, ended ? done.Int(2) * 1000000 + done.Int(3) : done.Int(0) * 1000000 + done.Int(1));
  }
  // Measured on the system's clock (LUM_TODAY included), which the backup's row was written by.
  const auto seconds = [](std::int64_t at) {
    std::tm tm{};
    // Splits YYYYMMDDHHMMSS back into fields; mktime reads them as local time, and tm_isdst = -1
    // lets it decide daylight saving, returning -1 when it cannot convert.
    tm.tm_year = static_cast<int>(at / 10000000000) - 1900;
    tm.tm_mon = static_cast<int>(at / 100000000 % 100) - 1;
    tm.tm_mday = static_cast<int>(at / 1000000 % 100);
    tm.tm_hour = static_cast<int>(at / 10000 % 100);
    tm.tm_min = static_cast<int>(at / 100 % 100);
    tm.tm_sec = static_cast<int>(at % 100);
    tm.tm_isdst = -1;
    return std::mktime(&tm);
  };
  // "Now" is built from TodayInt and NowTimeInt in the same packed form so both ends go through
  // the same conversion.
  const std::time_t now = seconds(static_cast<std::int64_t>(TodayInt()) * 1000000 + NowTimeInt());
  const std::time_t at = seconds(newest);
  // The age is set only when a backup row exists and both times converted.
  if (newest > 0 && now != static_cast<std::time_t>(-1) && at != static_cast<std::time_t>(-1))
    g.lastBackupAgeSeconds = std::difftime(now, at);
}

}  // namespace lum::mw
