// The table-driven GBK conversion against iconv itself, and the byte scans
// the codec's fast paths rely on.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

#include "protocol/error.h"
#include "protocol/gbk.h"
#include "protocol/packet.h"

namespace lum {
namespace {

// iconv over the whole text, each refused byte read as U+FFFD.
std::string IconvFromGbk(std::string_view gbk) {
  iconv_t cd = iconv_open("UTF-8", "GBK");
  std::string out;
  char* in = const_cast<char*>(gbk.data());
  std::size_t inLeft = gbk.size();
  // Converts in 64-byte chunks: E2BIG only means the chunk filled up. Any other failure appends
  // U+FFFD, skips one input byte and resets the converter's state.
  while (inLeft > 0) {
    char buffer[64];
    char* dst = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
    // errno is kept before append can change it.
    const int error = errno;
    out.append(buffer, sizeof buffer - outLeft);
    if (rc != static_cast<std::size_t>(-1)) break;
    if (error == E2BIG) continue;
    out += "\xEF\xBF\xBD";
    ++in;
    --inLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}

// iconv's GBK bytes for the text, or "refused".
std::string IconvToGbk(std::string_view utf8) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  // Twice the input plus four bytes leaves room for the output; one call converts the whole text,
  // so any refusal gives "refused".
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* dst = out.data();
  std::size_t outLeft = out.size();
  const bool ok = iconv(cd, &in, &inLeft, &dst, &outLeft) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  if (!ok) return "refused";
  out.resize(out.size() - outLeft);
  return out;
}

// Matches IconvToGbk's form so the two results compare directly; "f" only names the field in an
// error.
std::string OurToGbk(std::string_view utf8) {
  try {
    return ToGbk(utf8, "f");
  } catch (const Error&) {
    return "refused";
  }
}

// Encodes a code point below 0x10000 in one to three UTF-8 bytes, e.g. 0x4E2D gives E4 B8 AD.
std::string Utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// Every single byte and all 65,536 two-byte pairs, refused ones included, must match iconv.
TEST(Gbk, ReadsEveryByteAndPairAsIconvDoes) {
  for (int lead = 0; lead < 256; ++lead) {
    const std::string single(1, static_cast<char>(lead));
    ASSERT_EQ(FromGbk(single), IconvFromGbk(single)) << lead;
    for (int trail = 0; trail < 256; ++trail) {
      const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      ASSERT_EQ(FromGbk(pair), IconvFromGbk(pair)) << lead << " " << trail;
    }
  }
  // Mixed texts, mostly high bytes, cut anywhere (truncated characters).
  std::mt19937 random(7);
  for (int n = 0; n < 3000; ++n) {
    // Lengths run from 0 to 39, with about one byte in four below 0x80, so texts often end inside
    // a two-byte character.
    std::string text(random() % 40, '\0');
    for (char& c : text) c = static_cast<char>(random() % 4 == 0 ? random() % 0x80 : 0x80 + random() % 0x80);
    ASSERT_EQ(FromGbk(text), IconvFromGbk(text));
  }
  EXPECT_EQ(FromGbk(std::string(300, '\xB0')), IconvFromGbk(std::string(300, '\xB0')));  // past the stack buffer
}

TEST(Gbk, WritesEveryCharacterAsIconvDoes) {
  // Each BMP character except the surrogates, placed between 'a' and 'b' so that a conversion
  // which eats or leaks a neighbouring byte shows up.
  for (char32_t c = 0x80; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string text = "a" + Utf8(c) + "b";
    ASSERT_EQ(OurToGbk(text), IconvToGbk(text)) << std::hex << static_cast<unsigned>(c);
  }
  // Fixed texts, valid and ill-formed, must give iconv's bytes or its refusal.
  for (const std::string text : {"项目股票 A", "\xF0\x9F\x98\x80", "\xC0\xAF", "\x80", "\xE9\xA1", "\xED\xA0\x80",
                                 "ok\xF4\x90\x80\x80"}) {
    EXPECT_EQ(OurToGbk(text), IconvToGbk(text)) << text;
  }
  try {
    // A refusal must name the field passed in.
    ToGbk("项目\xC0\xAF", "vc_name");
    ADD_FAILURE() << "ill-formed UTF-8 converted";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("vc_name"), std::string::npos) << e.what();
  }
}

// The scans decide whether a value is copied as it is; a byte they miss
// would put a separator or unconverted text on the wire.
TEST(PacketScan, FindsEveryByteThatNeedsCareAtEveryPlace) {
  // For each byte: whether NeedsCare flags it (0x00, 0x01 and bytes from 0x80) and whether
  // AllAscii accepts it (bytes below 0x80, 0x7F included).
  const struct {
    unsigned char byte;
    bool care;
    bool ascii;
  } bytes[] = {{0x00, true, true}, {0x01, true, true}, {0x02, false, true}, {' ', false, true},
               {0x7F, false, true}, {0x80, true, false}, {0xB0, true, false}, {0xFF, true, false}};
  // Lengths 1 to 24, with one byte changed at each place, so a scan reading several bytes at once
  // meets the byte at every offset and in its tail.
  for (std::size_t length = 1; length <= 24; ++length) {
    const std::string plain(length, 'x');
    EXPECT_FALSE(detail::NeedsCare(plain)) << length;
    EXPECT_TRUE(detail::AllAscii(plain)) << length;
    for (std::size_t at = 0; at < length; ++at) {
      for (const auto& b : bytes) {
        std::string text = plain;
        text[at] = static_cast<char>(b.byte);
        ASSERT_EQ(detail::NeedsCare(text), b.care) << length << " " << at << " " << int(b.byte);
        ASSERT_EQ(detail::AllAscii(text), b.ascii) << length << " " << at << " " << int(b.byte);
      }
    }
  }
  EXPECT_FALSE(detail::NeedsCare(""));
  EXPECT_TRUE(detail::AllAscii(""));
}

TEST(PacketScan, RefusesSeparatorsAnywhereInAValue) {
  for (std::size_t length = 1; length <= 20; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const char bad : {'\0', '\x01'}) {
        std::string value(length, '7');
        value[at] = bad;
        TPack p;
        auto& s = p.GetSection(0);
        s.SetRange(1, 1);
        s.AddField("l_amount");
        // A separator is refused wherever it sits, and the refused value is not counted.
        EXPECT_THROW(s.AddValue(std::string_view(value)), Error) << length << " " << at;
        EXPECT_EQ(s.ValueCount(), 0);
      }
    }
  }
}

TEST(PacketScan, ValuesOfEveryKindReadBackAsWritten) {
  // Empty, short, decimal, Chinese, mixed and 100-byte values, so that both values copied as they
  // are and converted values are read back.
  const std::string values[] = {"", "A", "1225.000000", "项目股票", "平安银行 600000", std::string(100, 'z')};
  TPack p;
  auto& s = p.GetSection(0);
  s.SetRange(1, static_cast<int>(std::size(values)));
  s.AddField("v");
  for (const std::string& v : values) s.AddValue(v);
  TUnpack u;
  u.Open(p.Data(), p.Length());
  // A zero byte follows the data just past Length().
  EXPECT_EQ(p.Data()[p.Length()], '\0');
  for (int r = 0; r < static_cast<int>(std::size(values)); ++r) EXPECT_EQ(u.GetSection(0).Value(r, 0).AsString(), values[r]);
}

}  // namespace
}  // namespace lum
