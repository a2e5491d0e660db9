/*
 * Tests the password code. First the key derivation, HMAC and SHA-256 are checked against fixed
 * outputs. Then sign-on and password storage are tested on a fresh schema with two operators: 1001
 * with status '1' and 1009 with status '2'. CheckOperator reports a refusal through ok and an
 * error text. SetOperatorPassword throws Error when it refuses a password or an operator.
 */
#include <gtest/gtest.h>

#include "middleware/db/database.h"
#include "middleware/db/password.h"
#include "middleware/db/schema.h"
#include "middleware/db/sql.h"
#include "protocol/error.h"
#include "temp_dir.h"

namespace lum::mwdb {
namespace {

using testing::TempDir;

// Vectors of RFC 7914 section 11 and the published PBKDF2-HMAC-SHA256 set.
TEST(Password, KdfMatchesKnownVectors) {
  EXPECT_EQ(ToHex(Pbkdf2Sha256("password", "salt", 1, 32)),
            "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
  EXPECT_EQ(ToHex(Pbkdf2Sha256("password", "salt", 4096, 32)),
            "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
  EXPECT_EQ(ToHex(Pbkdf2Sha256("passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 40)),
            "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9");
  EXPECT_EQ(ToHex(Pbkdf2Sha256("passwd", "salt", 1, 64)),
            "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
            "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
  // A 100-byte key is longer than the 64-byte SHA-256 block, so the key is hashed first.
  auto mac = HmacSha256(std::string(100, 'k'), "msg");  // key longer than a block
  EXPECT_EQ(ToHex(std::string(mac.begin(), mac.end())),
            "bd56a1782c2830e8abc6ed866a57a1230661e650b84c62f7ee3accc5fa5af491");
  // 1000 bytes span several 64-byte blocks, which tests chaining across blocks.
  auto d = Sha256(std::string(1000, 'a'));  // several blocks
  EXPECT_EQ(ToHex(std::string(d.begin(), d.end())),
            "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
}

class Operators : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateSchema(db_);
    Exec(db_.Handle(),
         "INSERT INTO viduzezad2__operators (l_op_code, vc_op_name, c_op_status) VALUES "
         "(1001, '演示员', '1'), (1009, '停用员', '2')");
    // Both operators get the same password, so the storage test can show that their salts and
    // hashes still differ.
    SetOperatorPassword(db_, 1001, "secret");
    SetOperatorPassword(db_, 1009, "secret");
  }
  TempDir dir_;
  // dir_ is declared before db_, so the directory exists when this initializer opens the database
  // in it.
  Database db_ = Database::Open(dir_.path(), true);
};

TEST_F(Operators, SignOnChecksCodePasswordAndStatus) {
  EXPECT_TRUE(CheckOperator(db_, 1001, "secret").ok);
  struct Case {
    std::int32_t code;
    const char* password;
    const char* error;
  } refusals[] = {
      {1001, "Secret", "操作员密码错误"},
      {1001, "", "操作员密码错误"},
      {1001, "secret ", "操作员密码错误"},
      {4711, "secret", "操作员[4711]不存在"},
      {1009, "secret", "操作员[1009]状态不正常，不能登录"},
  };
  for (const auto& r : refusals) {
    auto check = CheckOperator(db_, r.code, r.password);
    EXPECT_FALSE(check.ok) << r.code << " " << r.password;
    EXPECT_EQ(check.error, r.error);
  }
}

TEST_F(Operators, PasswordsAreSaltedHashesOfAtMostElevenGbkBytes) {
  // Sets 1009's password to the same text again; the two rows read below still hold different
  // salts and hashes.
  SetOperatorPassword(db_, 1009, "secret");
  Statement st(db_.Handle(), "SELECT vc_salt, vc_hash FROM lumwinsql2__oppassword ORDER BY l_op_code");
  ASSERT_TRUE(st.Step());
  const std::string salt1 = st.Text(0), hash1 = st.Text(1);
  ASSERT_TRUE(st.Step());
  EXPECT_NE(salt1, st.Text(0));
  EXPECT_NE(hash1, st.Text(1));
  // The stored hash must not contain the password text.
  EXPECT_EQ(hash1.find("secret"), std::string::npos);

  SetOperatorPassword(db_, 1001, "12345678901");  // 11 bytes
  EXPECT_TRUE(CheckOperator(db_, 1001, "12345678901").ok);
  // The limit of 11 bytes is measured in GBK. Here each Chinese character takes 2 bytes, so 4 x 2
  // + 2 = 10 bytes; six such characters make 12 bytes and are refused.
  SetOperatorPassword(db_, 1001, "密码密码12");  // 4 x 2 + 2 = 10 GBK bytes
  EXPECT_TRUE(CheckOperator(db_, 1001, "密码密码12").ok);
  EXPECT_THROW(SetOperatorPassword(db_, 1001, "123456789012"), Error);
  EXPECT_THROW(SetOperatorPassword(db_, 1001, "密码密码密码"), Error);  // 12 GBK bytes
  EXPECT_THROW(SetOperatorPassword(db_, 1001, ""), Error);
  // An operator code that does not exist is refused with a throw.
  EXPECT_THROW(SetOperatorPassword(db_, 4711, "secret"), Error);
  // The refused calls above must leave the last accepted password working.
  EXPECT_TRUE(CheckOperator(db_, 1001, "密码密码12").ok);  // refusals changed nothing
}

}  // namespace
}  // namespace lum::mwdb
