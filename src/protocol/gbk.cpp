#include "gbk.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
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

// iconv's answer for each character, learnt on first use and kept: the
// tables hold exactly what iconv converts, and a converted character costs a
// table look-up. Entries go from kUnknown to their answer once; threads that
// race write the same answer.
constexpr std::uint32_t kUnknown = 0;
constexpr std::uint32_t kInvalid = 0xFFFFFFFFu;  // iconv refuses the bytes or the character
constexpr std::uint32_t kComplex = 0xFFFFFFFEu;  // an answer the tables do not hold: ask iconv

// GBK to Unicode: code point + 1 by single byte and by lead << 8 | trail.
std::atomic<std::uint32_t> gSingle[256];
std::atomic<std::uint32_t> gPair[65536];
// Unicode (below 0x10000) to GBK: 0x10000 | byte, or 0x20000 | lead << 8 | trail.
std::atomic<std::uint32_t> gEncode[65536];

// Writes the UTF-8 bytes of `cp` at `out`; returns the end.
char* PutUtf8(char* out, std::uint32_t cp) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// The next code point of strict UTF-8 at text[i] (advancing i), or -1 for an
// ill-formed sequence (overlong, surrogate, beyond U+10FFFF, truncated).
std::int32_t NextCodePoint(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b = byte(i);
  int length = 0;
  std::uint32_t cp = 0;
  std::uint32_t least = 0;
  if (b < 0x80) {
    ++i;
    return b;
  } else if (b >= 0xC2 && b <= 0xDF) {
    length = 2, cp = b & 0x1F, least = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3, cp = b & 0x0F, least = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4, cp = b & 0x07, least = 0x10000;
  } else {
    return -1;
  }
  if (i + static_cast<std::size_t>(length) > text.size()) return -1;
  for (int k = 1; k < length; ++k) {
    const unsigned char c = byte(i + static_cast<std::size_t>(k));
    if ((c & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  i += static_cast<std::size_t>(length);
  return static_cast<std::int32_t>(cp);
}

// iconv's reading of `gbk` (one or two bytes) as one character: code point + 1,
// kInvalid when it refuses the bytes or reads fewer, kComplex for anything else.
std::uint32_t ProbeDecode(const char* gbk, std::size_t size) {
  iconv_t cd = FromGbkConverter().get();
  char out[16];
  char* in = const_cast<char*>(gbk);
  std::size_t inLeft = size;
  char* dst = out;
  std::size_t outLeft = sizeof out;
  if (iconv(cd, &in, &inLeft, &dst, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) return kInvalid;
  const std::string_view utf8(out, sizeof out - outLeft);
  std::size_t i = 0;
  if (utf8.empty()) return kComplex;
  const std::int32_t cp = NextCodePoint(utf8, i);
  if (cp < 0 || i != utf8.size()) return kComplex;
  return static_cast<std::uint32_t>(cp) + 1;
}

std::uint32_t Learn(std::atomic<std::uint32_t>& entry, const char* gbk, std::size_t size) {
  std::uint32_t v = entry.load(std::memory_order_relaxed);
  if (v == kUnknown) {
    v = ProbeDecode(gbk, size);
    entry.store(v, std::memory_order_relaxed);
  }
  return v;
}

// One step of reading GBK from a byte >= 0x80 followed by another byte, by
// the two bytes (lead << 8 | next): what the reading below (single byte,
// else pair, else U+FFFD for one byte) gives there, as its UTF-8 bytes (bits
// 0-23, first byte lowest), their count (bits 24-25) and the GBK bytes read
// (bits 28-29). kSlowStep where that reading is not one of up to three UTF-8
// bytes: the character-by-character reading takes over.
constexpr std::uint32_t kSlowStep = 0xFFFFFFFFu;
std::atomic<std::uint32_t> gStep[65536];

std::uint32_t LearnStep(const char* gbk) {
  std::uint32_t v = Learn(gSingle[static_cast<unsigned char>(gbk[0])], gbk, 1);
  std::uint32_t used = 1;
  if (v == kInvalid) {
    v = Learn(gPair[static_cast<unsigned char>(gbk[0]) << 8 | static_cast<unsigned char>(gbk[1])], gbk, 2);
    used = 2;
  }
  if (v == kComplex) return kSlowStep;
  if (v == kInvalid) v = 0xFFFD + 1, used = 1;
  const std::uint32_t cp = v - 1;
  if (cp >= 0x10000) return kSlowStep;
  char utf8[4];
  const auto count = static_cast<std::uint32_t>(PutUtf8(utf8, cp) - utf8);
  std::uint32_t step = used << 28 | count << 24;
  for (std::uint32_t k = 0; k < count; ++k) step |= static_cast<std::uint32_t>(static_cast<unsigned char>(utf8[k])) << (8 * k);
  return step;
}

// iconv's GBK bytes for code point `cp` (below 0x10000) in the gEncode form.
std::uint32_t ProbeEncode(std::uint32_t cp) {
  char utf8[4];
  iconv_t cd = ToGbkConverter().get();
  char out[16];
  char* in = utf8;
  std::size_t inLeft = static_cast<std::size_t>(PutUtf8(utf8, cp) - utf8);
  char* dst = out;
  std::size_t outLeft = sizeof out;
  if (iconv(cd, &in, &inLeft, &dst, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) return kInvalid;
  const std::size_t n = sizeof out - outLeft;
  const auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(out[k])); };
  if (n == 1) return 0x10000u | b(0);
  if (n == 2) return 0x20000u | b(0) << 8 | b(1);
  return kComplex;
}

// The conversion through iconv for the whole text.
std::string ToGbkByIconv(std::string_view utf8, std::string_view what) {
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

std::string FromGbkByIconv(std::string_view gbk) {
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

std::size_t AsciiPrefix(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  return i;
}

}  // namespace

bool IsAscii(std::string_view bytes) { return AsciiPrefix(bytes) == bytes.size(); }

std::string ToGbk(std::string_view utf8, std::string_view what) {
  std::size_t i = AsciiPrefix(utf8);
  if (i == utf8.size()) return std::string(utf8);
  // GBK takes at most as many bytes as UTF-8 for every character it has.
  std::string out(utf8.size(), '\0');
  char* const begin = out.data();
  std::memcpy(begin, utf8.data(), i);
  char* dst = begin + i;
  while (i < utf8.size()) {
    const std::int32_t cp = NextCodePoint(utf8, i);
    if (cp < 0x80) {
      if (cp < 0) return ToGbkByIconv(utf8, what);  // raises: iconv refuses ill-formed UTF-8 too
      *dst++ = static_cast<char>(cp);
      continue;
    }
    if (cp >= 0x10000) return ToGbkByIconv(utf8, what);
    std::atomic<std::uint32_t>& entry = gEncode[cp];
    std::uint32_t v = entry.load(std::memory_order_relaxed);
    if (v == kUnknown) {
      v = ProbeEncode(static_cast<std::uint32_t>(cp));
      entry.store(v, std::memory_order_relaxed);
    }
    if (v == kInvalid || v == kComplex) return ToGbkByIconv(utf8, what);
    if (v & 0x20000u) *dst++ = static_cast<char>((v >> 8) & 0xFF);
    *dst++ = static_cast<char>(v & 0xFF);
  }
  out.resize(static_cast<std::size_t>(dst - begin));
  return out;
}

std::string FromGbk(std::string_view gbk) {
  std::size_t i = AsciiPrefix(gbk);
  if (i == gbk.size()) return std::string(gbk);
  // A byte gives at most three bytes of UTF-8 (U+FFFD) and a character of two
  // bytes at most four; short texts are written on the stack first, so the
  // string is made once at its size.
  char small[96];
  std::string large;
  char* begin = small;
  if (gbk.size() * 3 > sizeof small) {
    large.resize(gbk.size() * 3);
    begin = large.data();
  }
  std::memcpy(begin, gbk.data(), i);
  char* dst = begin + i;
  const auto* in = reinterpret_cast<const unsigned char*>(gbk.data());
  const std::size_t size = gbk.size();
  while (i < size) {
    const unsigned char b = in[i];
    if (b < 0x80) {
      *dst++ = static_cast<char>(b);
      ++i;
      continue;
    }
    if (i + 1 < size) {
      std::atomic<std::uint32_t>& entry = gStep[b << 8 | in[i + 1]];
      std::uint32_t step = entry.load(std::memory_order_relaxed);
      if (step == kUnknown) {
        step = LearnStep(gbk.data() + i);
        entry.store(step, std::memory_order_relaxed);
      }
      if (step != kSlowStep) {
        dst[0] = static_cast<char>(step & 0xFF);
        dst[1] = static_cast<char>((step >> 8) & 0xFF);
        dst[2] = static_cast<char>((step >> 16) & 0xFF);
        dst += (step >> 24) & 0x3;
        i += step >> 28;
        continue;
      }
    }
    std::uint32_t v = Learn(gSingle[b], gbk.data() + i, 1);
    std::size_t used = 1;
    if (v == kInvalid && i + 1 < size) {
      v = Learn(gPair[b << 8 | in[i + 1]], gbk.data() + i, 2);
      used = 2;
    }
    if (v == kComplex) return FromGbkByIconv(gbk);
    if (v == kInvalid) {
      dst = PutUtf8(dst, 0xFFFD);  // as iconv's reading: one byte replaced, then on
      ++i;
      continue;
    }
    dst = PutUtf8(dst, v - 1);
    i += used;
  }
  const auto length = static_cast<std::size_t>(dst - begin);
  if (begin == small) return std::string(small, length);
  large.resize(length);
  return large;
}

}  // namespace lum
