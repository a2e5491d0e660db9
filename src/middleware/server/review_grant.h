// The review a second operator gave on one connection. A cash booking that
// claims a reviewer in its remark ("复核柜员" + code + ":") is booked only
// when that reviewer's password was checked on the same connection
// (sp_sycheck_pass) shortly before, so the journal's reviewer is one the
// server saw, not one a client wrote.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lum::mw {

// The "error_no" of a booking whose claimed review the connection has no
// grant for (docs/ledger.md).
inline constexpr std::int32_t kReviewNotWitnessed = 1023;

// What the remark of one journal line claims.
struct ReviewClaim {
  bool claims = false;       // the remark starts with "复核柜员"
  std::int32_t reviewer = 0; // the code before the ":", 0 when malformed
  bool batch = false;        // the rest is a spreadsheet batch's fixed remark
};
// Reads a remark: leading blanks are skipped; "复核柜员" + decimal code +
// ":" names the reviewer; "复核柜员" followed by anything else claims a
// reviewer it does not name (so it matches no grant).
ReviewClaim ReadReviewClaim(const std::string& remark);

// One connection's grant. Used by the connection's own thread only.
//
// Life of a grant: a successful password check of an eligible reviewer
// gives it (replacing any other); a failed check changes nothing. The first
// booking that claims the reviewer must come within `valid` of the check;
// when it commits it uses the grant up, unless all its claiming lines are
// batch lines: then the grant stays for the further batch lines of the same
// reviewer until the batch ends (EndBatch, the asset regeneration that
// closes a batch run) or another grant replaces it.
class ReviewGrant {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kValid{120};

  // `valid`: how long after its check a grant admits its first booking.
  explicit ReviewGrant(Clock::duration valid = kValid) : valid_(valid) {}

  // Records the grant of `reviewer`, whose password passed at `now` (the
  // caller checked the reviewer's right), replacing any other.
  void Give(std::int32_t reviewer, Clock::time_point now);

  // The reviewer of a booking whose journal lines carry `remarks`: 0 when
  // no line claims one; the granted reviewer when the claiming lines all
  // name it and the grant admits them now. Raises BusinessError
  // (kReviewNotWitnessed) otherwise; changes nothing either way.
  std::int32_t Check(const std::vector<std::string>& remarks, Clock::time_point now) const;
  // The booking Check admitted committed: uses the grant as the class
  // comment says. No-op for a booking that claimed no reviewer.
  void Used(const std::vector<std::string>& remarks);
  // Ends a batch run: a grant kept for its lines is gone.
  void EndBatch();

 private:
  struct Grant {
    std::int32_t reviewer = 0;
    Clock::time_point given;
    bool batch = false;  // kept for the lines of a batch run
  };
  Clock::duration valid_;
  std::optional<Grant> grant_;
};

}  // namespace lum::mw
