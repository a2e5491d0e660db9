#include <gtest/gtest.h>

#include <cstring>

#include "host/host_context.h"
#include "protocol/error.h"

namespace lum {
namespace {

TEST(HostContext, PasswordIsAtMostElevenBytesUpToTheFirstZero) {
  THostContext c;
  std::memset(&c, 0x7F, sizeof c);  // the reserved span after it is not zero
  std::memcpy(c.OpPassword, "12345678901", 11);
  EXPECT_EQ(HostOpPassword(c), "12345678901");
  SetHostOpPassword(c, "demo1001");
  EXPECT_EQ(HostOpPassword(c), "demo1001");
  SetHostOpPassword(c, "密码四个字");  // 10 GBK bytes
  EXPECT_EQ(HostOpPassword(c), "密码四个字");
  EXPECT_THROW(SetHostOpPassword(c, "123456789012"), Error);
}

}  // namespace
}  // namespace lum
