/*
 * Computes SHA-256, HMAC-SHA-256 and PBKDF2 in process and uses them to store and check operator
 * passwords in the oppassword table. Sha256State buffers input into 64-byte blocks, and Hmac keeps
 * its two keyed states so that each PBKDF2 iteration costs two state copies and two short hashes.
 * Storing derives a 32-byte key from the password and a 16-byte random salt, then upserts the
 * method name, the iteration count, the hex salt and the hex hash. Checking reads the operator's
 * status and that row back, derives the key again with the stored salt and iterations, and
 * compares the hex text.
 */
#include "password.h"


#include <cstring>
#include <random>

#include "database.h"
#include "internal.h"
#include "protocol/account_password.h"
#include "protocol/clock.h"
#include "protocol/error.h"
#include "protocol/gbk.h"
#include "schema.h"
#include "sql.h"

namespace lum::mwdb {
namespace {

constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Rotates right by n. Every caller passes an n from 2 to 25, so the left shift by 32 - n stays
// between 7 and 30.
constexpr std::uint32_t Rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// The SHA-256 state over 64-byte blocks.
class Sha256State {
 public:
  // Adds every byte to length_ before buffering it, copies as much as fits into the block, and
  // compresses each time the block fills, so input of any length passes through one 64-byte
  // buffer.
  void Update(const std::uint8_t* data, std::size_t n) {
    length_ += n;
    while (n > 0) {
      std::size_t take = std::min(n, 64 - used_);
      std::memcpy(block_ + used_, data, take);
      used_ += take;
      data += take;
      n -= take;
      if (used_ == 64) {
        Compress(block_);
        used_ = 0;
      }
    }
  }
  void Update(std::string_view s) { Update(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); }
  // Takes the bit length before padding, because the padding bytes also go through Update and grow
  // length_. After 0x80, zeros go in until 56 bytes are in the block, then the 8-byte big-endian
  // bit count completes it. A 3-byte message fits in one block; with 60 bytes, the zeros spill
  // past 64 into a second block.
  Sha256Digest Finish() {
    const std::uint64_t bits = length_ * 8;
    const std::uint8_t one = 0x80, zero = 0;
    Update(&one, 1);
    while (used_ != 56) Update(&zero, 1);
    std::uint8_t len[8];
    for (int i = 0; i < 8; ++i) len[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    Update(len, 8);
    Sha256Digest out;
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<std::uint8_t>(h_[i] >> (24 - 8 * j));
    return out;
  }

 private:
  // Reads the block as 16 big-endian words and expands them to 64. It then runs 64 rounds on
  // copies of the state and adds the result back into h_.
  void Compress(const std::uint8_t* p) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i)
      w[i] = (std::uint32_t(p[4 * i]) << 24) | (std::uint32_t(p[4 * i + 1]) << 16) |
             (std::uint32_t(p[4 * i + 2]) << 8) | std::uint32_t(p[4 * i + 3]);
    for (int i = 16; i < 64; ++i) {
      std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
    for (int i = 0; i < 64; ++i) {
      std::uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
      std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    h_[0] += a, h_[1] += b, h_[2] += c, h_[3] += d, h_[4] += e, h_[5] += f, h_[6] += g, h_[7] += h;
  }

  std::uint32_t h_[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  // The bytes of the unfinished block. used_ counts how many are filled and is below 64 between
  // calls; length_ counts all bytes ever given to Update.
  std::uint8_t block_[64] = {};
  std::size_t used_ = 0;
  std::uint64_t length_ = 0;
};

// HMAC with the key's inner and outer states computed once, for PBKDF2's
// many iterations.
class Hmac {
 public:
  // A key longer than 64 bytes is replaced by its digest, and a shorter one is zero-filled to 64.
  // The inner state absorbs the key XOR 0x36 and the outer state the key XOR 0x5c here, once, so
  // Mac only has to hash the message.
  explicit Hmac(std::string_view key) {
    std::uint8_t k[64] = {};
    if (key.size() > 64) {
      auto d = Sha256(key);
      std::memcpy(k, d.data(), d.size());
    } else {
      std::memcpy(k, key.data(), key.size());
    }
    std::uint8_t pad[64];
    for (int i = 0; i < 64; ++i) pad[i] = k[i] ^ 0x36;
    inner_.Update(pad, 64);
    for (int i = 0; i < 64; ++i) pad[i] = k[i] ^ 0x5c;
    outer_.Update(pad, 64);
  }
  // Works on copies of both prepared states, so one Hmac serves any number of calls and stays
  // const: an inner hash of the message, then an outer hash of that digest.
  Sha256Digest Mac(const std::uint8_t* data, std::size_t n) const {
    Sha256State in = inner_;
    in.Update(data, n);
    auto d = in.Finish();
    Sha256State out = outer_;
    out.Update(d.data(), d.size());
    return out.Finish();
  }

 private:
  Sha256State inner_, outer_;
};

// Sixteen bytes, each the low byte of a separate random_device draw. Every password set through
// SetOperatorPassword gets a new salt.
std::string RandomSalt() {
  std::random_device rd;
  std::string salt(16, '\0');
  for (auto& c : salt) c = static_cast<char>(rd() & 0xff);
  return salt;
}

// Returns at once when the lengths differ. Otherwise it ORs together the XOR of every byte pair
// and decides only at the end, so the time taken does not depend on where the first differing byte
// is.
bool SameBytes(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Measures the length after conversion to GBK, and that conversion throws when the text cannot be
// encoded. The limit is kMaxPasswordBytes, 11 bytes.
void CheckPasswordShape(const std::string& password) {
  if (password.empty()) throw Error("操作员密码不能为空");
  if (ToGbk(password, "操作员密码").size() > kMaxPasswordBytes) throw Error("操作员密码不能超过11个字节");
}

}  // namespace

Sha256Digest Sha256(std::string_view data) {
  Sha256State s;
  s.Update(data);
  return s.Finish();
}

Sha256Digest HmacSha256(std::string_view key, std::string_view message) {
  return Hmac(key).Mac(reinterpret_cast<const std::uint8_t*>(message.data()), message.size());
}

// For each block, the salt followed by the 1-based block number as 4 big-endian bytes gives U1.
// Each later U is the MAC of the one before, and T is the XOR of all of them. Blocks are appended
// until `length` is reached and the last one is cut: length 32 takes block 1 only, while length 40
// takes block 1 and 8 bytes of block 2. A length of 0 returns empty without hashing.
std::string Pbkdf2Sha256(std::string_view password, std::string_view salt, int iterations, std::size_t length) {
  if (iterations < 1) throw Error("PBKDF2 needs at least one iteration");
  const Hmac hmac(password);
  std::string out;
  for (std::uint32_t block = 1; out.size() < length; ++block) {
    std::string first(salt);
    for (int i = 3; i >= 0; --i) first.push_back(static_cast<char>(block >> (8 * i)));
    Sha256Digest u = hmac.Mac(reinterpret_cast<const std::uint8_t*>(first.data()), first.size());
    Sha256Digest t = u;
    for (int i = 1; i < iterations; ++i) {
      u = hmac.Mac(u.data(), u.size());
      for (std::size_t j = 0; j < t.size(); ++j) t[j] ^= u[j];
    }
    out.append(reinterpret_cast<const char*>(t.data()), std::min(t.size(), length - out.size()));
  }
  return out;
}

// Writes two lower-case digits per byte, high nibble first, so the byte 0x3a becomes "3a".
std::string ToHex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::string ScrambleAccountPassword(std::string_view digits, std::uint32_t seed) {
  return EncodeAccountPassword(digits, seed);
}

// Checks the shape itself, so every caller gets the same errors. The upsert on l_op_code replaces
// any earlier row. Salt and hash are stored as hex, and the change date is today.
void StoreOperatorPassword(Conn* db, std::int32_t opCode, const std::string& password, const std::string& salt,
                           int iterations) {
  CheckPasswordShape(password);
  const std::string hash = Pbkdf2Sha256(password, salt, iterations, 32);
  Statement st(db, "INSERT INTO " + Sys("oppassword") +
                       " (l_op_code, vc_kdf, l_iterations, vc_salt, vc_hash, l_change_date) VALUES (?,?,?,?,?,?) "
                       "ON CONFLICT (l_op_code) DO UPDATE SET vc_kdf = excluded.vc_kdf, l_iterations = "
                       "excluded.l_iterations, vc_salt = excluded.vc_salt, vc_hash = excluded.vc_hash, "
                       "l_change_date = excluded.l_change_date");
  st.Bind(1, opCode).Bind(2, "pbkdf2-sha256").Bind(3, iterations).Bind(4, ToHex(salt)).Bind(5, ToHex(hash));
  st.Bind(6, TodayInt()).Run();
}

// Validates before opening the transaction, then requires the operator to exist before storing the
// hash under a fresh salt with kPasswordIterations. Nothing is written unless Commit is reached.
void SetOperatorPassword(Database& db, std::int32_t opCode, const std::string& password) {
  CheckPasswordShape(password);
  Conn* h = db.Handle();
  Transaction tx(h);
  if (!QueryInt(h, "SELECT 1 FROM " + Cur("operators") + " WHERE l_op_code = " + std::to_string(opCode)))
    throw Error("操作员[" + std::to_string(opCode) + "]不存在");
  StoreOperatorPassword(h, opCode, password, RandomSalt(), kPasswordIterations);
  tx.Commit();
}

// Fills StoredPassword in two steps. With no operator row, known stays false; an operator without
// a password row is known, with its status, but has an empty kdf. The salt hex is decoded two
// digits at a time, and a trailing odd digit is ignored. The hash stays as hex because
// verification compares hex text.
StoredPassword ReadOperatorPassword(Conn* h, std::int32_t opCode) {
  StoredPassword stored;
  stored.opCode = opCode;
  Statement op(h, "SELECT c_op_status FROM " + Cur("operators") + " WHERE l_op_code = ?");
  op.Bind(1, opCode);
  if (!op.Step()) return stored;
  stored.known = true;
  stored.active = op.Text(0) == "1";
  Statement st(h, "SELECT vc_kdf, l_iterations, vc_salt, vc_hash FROM " + Sys("oppassword") + " WHERE l_op_code = ?");
  st.Bind(1, opCode);
  if (!st.Step()) return stored;
  stored.kdf = st.Text(0);
  stored.iterations = static_cast<int>(st.Int(1));
  const std::string saltHex = st.Text(2);
  for (std::size_t i = 0; i + 1 < saltHex.size(); i += 2)
    stored.salt.push_back(static_cast<char>(std::stoi(saltHex.substr(i, 2), nullptr, 16)));
  stored.hash = st.Text(3);
  return stored;
}

// The order of the checks decides the message: unknown operator, then inactive operator, and every
// other failure gives the same wrong-password result. Only pbkdf2-sha256 is accepted. Raw input
// over 4 × 11 = 44 bytes is rejected before any iterations run.
OperatorCheck VerifyOperatorPassword(const StoredPassword& stored, const std::string& password) {
  const std::string code = std::to_string(stored.opCode);
  if (!stored.known) return {false, "操作员[" + code + "]不存在"};
  if (!stored.active) return {false, "操作员[" + code + "]状态不正常，不能登录"};
  const OperatorCheck wrong{false, "操作员密码错误"};
  if (stored.kdf != "pbkdf2-sha256" || stored.iterations < 1) return wrong;
  if (password.empty() || password.size() > 4 * kMaxPasswordBytes) return wrong;
  return SameBytes(ToHex(Pbkdf2Sha256(password, stored.salt, stored.iterations, 32)), stored.hash)
             ? OperatorCheck{true, {}}
             : wrong;
}

// Reads and verifies on the caller's connection and opens no transaction of its own.
OperatorCheck CheckOperator(Conn* h, std::int32_t opCode, const std::string& password) {
  return VerifyOperatorPassword(ReadOperatorPassword(h, opCode), password);
}

}  // namespace lum::mwdb
