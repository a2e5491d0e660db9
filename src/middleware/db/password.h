// Password hashing of the operator password store: SHA-256, HMAC-SHA-256 and
// PBKDF2-HMAC-SHA-256 (RFC 8018), plus the account-password hook.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace lum::mwdb {

// Iterations of PBKDF2 for newly stored operator passwords.
inline constexpr int kPasswordIterations = 100000;
// The host context keeps at most this many GBK bytes of a password.
inline constexpr std::size_t kMaxPasswordBytes = 11;

using Sha256Digest = std::array<std::uint8_t, 32>;

// The SHA-256 digest of data.
Sha256Digest Sha256(std::string_view data);

// HMAC-SHA-256 of message under key.
Sha256Digest HmacSha256(std::string_view key, std::string_view message);

// PBKDF2-HMAC-SHA-256 derived key of `length` bytes.
std::string Pbkdf2Sha256(std::string_view password, std::string_view salt, int iterations, std::size_t length);

// Lower-case hexadecimal text of bytes.
std::string ToHex(std::string_view bytes);

// The stored form of an account's `vc_password` for a seed 0..999999: the
// scrambling the module's DecodePassword reverses. Nothing else stores
// account passwords.
std::string ScrambleAccountPassword(std::string_view digits, std::uint32_t seed);

}  // namespace lum::mwdb
