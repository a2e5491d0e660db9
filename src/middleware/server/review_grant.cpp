/*
 * Parses journal remarks into review claims and holds at most one grant per connection. Give
 * records a grant. Check validates a booking's claims against it without changing anything. Used,
 * called after that booking commits, either uses the grant up or keeps it for batch lines.
 * EndBatch drops a grant kept for batch lines.
 */
#include "middleware/server/review_grant.h"

#include <string_view>

#include "middleware/server/server.h"

namespace lum::mw {
namespace {

constexpr std::string_view kPrefix = "复核柜员";
// The fixed remarks of the internal transfer's spreadsheet batches.
constexpr std::string_view kBatchRemarks[] = {"批量划转划出", "批量划转划入"};

[[noreturn]] void NotWitnessed(const ReviewClaim& claim) {
  // The reviewer is shown as "?" when the claim names no valid code.
  throw BusinessError(kReviewNotWitnessed, "复核柜员[" + (claim.reviewer > 0 ? std::to_string(claim.reviewer) : "?") +
                                               "]的复核未经服务器核对或已失效，请重新复核");
}

}  // namespace

ReviewClaim ReadReviewClaim(const std::string& remark) {
  ReviewClaim claim;
  std::string_view text(remark);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  if (text.substr(0, kPrefix.size()) != kPrefix) return claim;
  claim.claims = true;
  text.remove_prefix(kPrefix.size());
  std::size_t digits = 0;
  std::int64_t code = 0;
  // At most 9 digits, so the code fits in int32_t. A tenth digit then stands where ':' is
  // required, and the claim stays unnamed. For example, "复核柜员12:批量划转划入" gives reviewer 12 with
  // batch true, while "复核柜员0:" claims a reviewer but names none.
  while (digits < text.size() && digits < 9 && text[digits] >= '0' && text[digits] <= '9')
    code = code * 10 + (text[digits++] - '0');
  if (digits == 0 || digits >= text.size() || text[digits] != ':' || code <= 0) return claim;
  claim.reviewer = static_cast<std::int32_t>(code);
  const std::string_view rest = text.substr(digits + 1);
  // Only an exact match of the text after ':' counts as batch; any trailing text does not.
  for (std::string_view batch : kBatchRemarks) claim.batch = claim.batch || rest == batch;
  return claim;
}

void ReviewGrant::Give(std::int32_t reviewer, Clock::time_point now) { grant_ = Grant{reviewer, now, false}; }

std::int32_t ReviewGrant::Check(const std::vector<std::string>& remarks, Clock::time_point now) const {
  std::int32_t reviewer = 0;
  // Starts true and is ANDed over the claiming lines only, so every claiming line must be a batch
  // line.
  bool batch = true;
  for (const std::string& remark : remarks) {
    const ReviewClaim claim = ReadReviewClaim(remark);
    if (!claim.claims) continue;
    // Refuses an unnamed reviewer, lines naming different reviewers, a missing grant, or a grant
    // held by someone else.
    if (claim.reviewer == 0 || (reviewer != 0 && claim.reviewer != reviewer) || !grant_ ||
        grant_->reviewer != claim.reviewer)
      NotWitnessed(claim);
    reviewer = claim.reviewer;
    batch = batch && claim.batch;
  }
  if (reviewer == 0) return 0;
  // A grant kept for a batch run admits only further batch lines; an unused
  // one only within `valid` of its check.
  if (grant_->batch ? !batch : now - grant_->given > valid_) NotWitnessed({true, reviewer, batch});
  return reviewer;
}

void ReviewGrant::Used(const std::vector<std::string>& remarks) {
  if (!grant_) return;
  bool claimed = false, batch = true;
  for (const std::string& remark : remarks) {
    const ReviewClaim claim = ReadReviewClaim(remark);
    if (!claim.claims) continue;
    claimed = true;
    batch = batch && claim.batch;
  }
  if (!claimed) return;
  // A booking whose claiming lines are all batch lines keeps the grant for later batch lines; any
  // other claiming booking uses it up.
  if (batch) grant_->batch = true;
  else grant_.reset();
}

void ReviewGrant::EndBatch() {
  // A grant that has not yet been kept for a batch survives EndBatch.
  if (grant_ && grant_->batch) grant_.reset();
}

}  // namespace lum::mw
