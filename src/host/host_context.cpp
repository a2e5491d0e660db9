/*
 * Converts the operator password between UTF-8 and the record's fixed 11-byte, zero-padded GBK
 * field.
 */
#include "host/host_context.h"

#include <cstring>

#include "protocol/error.h"
#include "protocol/gbk.h"

namespace lum {

std::string HostOpPassword(const THostContext& context) {
  const char* p = context.OpPassword;
  const void* zero = std::memchr(p, 0, sizeof context.OpPassword);
  // n runs up to the first zero byte, or covers all 11 bytes when none is present.
  std::size_t n = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - p) : sizeof context.OpPassword;
  return FromGbk(std::string_view(p, n));
}

void SetHostOpPassword(THostContext& context, const std::string& password) {
  std::string gbk = ToGbk(password, "vc_op_password");
  if (gbk.size() > sizeof context.OpPassword) throw Error("柜员密码不能超过11个字节");
  // Zero-filling first clears the bytes left by a longer earlier password.
  std::memset(context.OpPassword, 0, sizeof context.OpPassword);
  std::memcpy(context.OpPassword, gbk.data(), gbk.size());
}

}  // namespace lum
