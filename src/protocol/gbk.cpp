#include "gbk.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "error.h"

namespace lum {
namespace {

// One converter per direction and thread; iconv_open is costly.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw Error(std::string("iconv_open failed: ") + from + " -> " + to);
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  iconv_t get() {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    return cd_;
  }

 private:
  iconv_t cd_;
};

Converter& ToGbkConverter() {
  thread_local Converter c("GBK", "UTF-8");
  return c;
}

Converter& FromGbkConverter() {
  thread_local Converter c("UTF-8", "GBK");
  return c;
}

}  // namespace

bool IsAscii(std::string_view bytes) {
  for (unsigned char ch : bytes)
    if (ch >= 0x80) return false;
  return true;
}

std::string ToGbk(std::string_view utf8, std::string_view what) {
  if (IsAscii(utf8)) return std::string(utf8);
  iconv_t cd = ToGbkConverter().get();
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* dst = out.data();
  size_t outLeft = out.size();
  if (iconv(cd, &in, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1)) {
    std::string msg = "文本无法转换为GBK编码";
    if (!what.empty()) msg += "(" + std::string(what) + ")";
    msg += ": " + std::string(utf8);
    throw Error(msg);
  }
  out.resize(out.size() - outLeft);
  return out;
}

std::string FromGbk(std::string_view gbk) {
  if (IsAscii(gbk)) return std::string(gbk);
  iconv_t cd = FromGbkConverter().get();
  std::string out;
  out.resize(gbk.size() * 3 / 2 + 8);
  char* in = const_cast<char*>(gbk.data());
  size_t inLeft = gbk.size();
  size_t used = 0;
  while (inLeft > 0) {
    if (out.size() - used < 16) out.resize(out.size() * 2 + 16);
    char* dst = out.data() + used;
    size_t outLeft = out.size() - used;
    size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
    used = out.size() - outLeft;
    if (rc != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // EILSEQ or EINVAL: replace one byte and go on.
    if (out.size() - used < 3) out.resize(out.size() + 16);
    std::memcpy(out.data() + used, "\xEF\xBF\xBD", 3);
    used += 3;
    ++in;
    --inLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(used);
  return out;
}

}  // namespace lum
