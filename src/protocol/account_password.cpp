/*
 * Scrambles and unscrambles account passwords with a running 32-bit state: the seed starts it,
 * each byte is XORed with bits 8-15 of the state, and the state then advances by the scrambled
 * byte, so both directions step the same state.
 */
#include "protocol/account_password.h"

#include <cstdio>

#include "protocol/error.h"
#include "protocol/gbk.h"

namespace lum {
namespace {

constexpr std::uint32_t kMultiplierOffset = 854095;
constexpr std::uint32_t kIncrement = 34095;

bool AllDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::string DecodeAccountPassword(std::string_view stored) {
  if (stored.size() < 6) return "~!@#$%^&*()_+|}{:?><,./;'[]";
  std::string_view seedText = stored.substr(0, 6);
  if (!AllDigits(seedText)) throw Error("帐号密码的存储格式错误");
  // Six digits keep the seed at most 999999, within the range EncodeAccountPassword accepts.
  std::uint32_t s = static_cast<std::uint32_t>(std::stoul(std::string(seedText)));
  std::string_view rest = stored.substr(6);
  std::string bytes;
  if (rest.size() % 3 == 0) {
    for (std::size_t i = 0; i < rest.size(); i += 3) {
      std::string_view group = rest.substr(i, 3);
      if (!AllDigits(group)) throw Error("帐号密码的存储格式错误");
      // A group above 255 is cut to its low byte, e.g. "300" gives 300 & 0xFF = 44.
      bytes += static_cast<char>(std::stoi(std::string(group)) & 0xFF);
    }
  }
  std::uint32_t multiplier = s + kMultiplierOffset;
  std::string out;
  for (char ch : bytes) {
    auto b = static_cast<std::uint32_t>(static_cast<unsigned char>(ch));
    // For seed 123456, 123456 >> 8 = 482 and 482 & 0xFF = 226, so the first byte is XORed with
    // 226.
    out += static_cast<char>(b ^ ((s >> 8) & 0xFF));
    // Advances by the stored byte b, as encoding advances by its scrambled c; unsigned arithmetic
    // wraps modulo 2^32.
    s = (s + b) * multiplier + kIncrement;
  }
  return FromGbk(out);
}

std::string EncodeAccountPassword(std::string_view password, std::uint32_t seed) {
  if (seed > 999999) throw Error("密码种子必须是0到999999");
  std::string plain = ToGbk(password, "vc_password");
  char buf[8];
  // Zero-pads the seed, e.g. 42 gives "000042"; eight bytes hold six digits and the terminator.
  std::snprintf(buf, sizeof buf, "%06u", seed);
  std::string out = buf;
  std::uint32_t s = seed;
  std::uint32_t multiplier = seed + kMultiplierOffset;
  for (char ch : plain) {
    auto p = static_cast<std::uint32_t>(static_cast<unsigned char>(ch));
    std::uint32_t c = p ^ ((s >> 8) & 0xFF);
    // c is at most 255, so three digits always suffice.
    std::snprintf(buf, sizeof buf, "%03u", c);
    out += buf;
    s = (s + c) * multiplier + kIncrement;
  }
  return out;
}

}  // namespace lum
