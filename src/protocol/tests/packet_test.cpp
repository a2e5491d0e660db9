/*
 * Tests TPack's encoding against TUnpack's decoding: the exact wire bytes of a simple packet, GBK
 * on the wire with UTF-8 on read, and refusal of separator bytes and unencodable text. It also
 * covers row navigation, name lookup, packets of several sections, and the decoder's messages for
 * malformed or trailing input. ErrorOf returns the message Open throws, or an empty string.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/error.h"
#include "protocol/packet.h"

namespace lum {
namespace {

std::string Bytes(const TPack& p) { return std::string(p.Bytes()); }

std::string ErrorOf(const std::string& data) {
  TUnpack u;
  try {
    u.Open(data.data(), static_cast<std::int64_t>(data.size()));
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

TEST(PacketEncode, OneSqlStrFieldHasTheExactBytes) {
  TPack p;
  auto& s = p.GetSection(0);
  s.SetRange(1, 1);
  s.AddField("SqlStr");
  s.AddValue("select 1");
  // Column count right-aligned in 5 characters and row count in 10, each followed by \x01, then
  // every field name and value ending in \x01: 17 header bytes, 7 for the name and 9 for the
  // value.
  std::string expected = std::string("    1\x01         1\x01SqlStr\x01select 1\x01", 33);
  EXPECT_EQ(Bytes(p), expected);
  EXPECT_EQ(p.Length(), 17 + 7 + 8 + 1);
  EXPECT_EQ(p.Data()[p.Length()], '\0');
}

TEST(PacketEncode, ValuesAreGbkOnTheWireAndUtf8WhenRead) {
  TPack p;
  auto& s = p.GetSection(0);
  s.SetRange(3, 1);
  s.AddField("vc_name");
  s.AddField("en_amount");
  s.AddField("en_fee");
  s.AddValue("项目股票调整");
  // A number with a place count is written fixed: -1234.5 as "-1234.50", and 1.005 rounded away
  // from zero to "1.01".
  s.AddValue(-1234.5, 2);
  s.AddValue(1.005, 2);
  EXPECT_NE(Bytes(p).find("\xCF\xEE\xC4\xBF"), std::string::npos);  // "项目" in GBK
  TUnpack u;
  u.Open(p.Data(), p.Length());
  EXPECT_EQ(u.GetSection(0).FieldByName("vc_name").AsString(), "项目股票调整");
  EXPECT_EQ(u.GetSection(0).FieldByName("en_amount").AsString(), "-1234.50");
  EXPECT_EQ(u.GetSection(0).FieldByName("en_fee").AsString(), "1.01");
}

TEST(PacketEncode, RefusesSeparatorBytesAndUnencodableText) {
  TPack p;
  auto& s = p.GetSection(0);
  s.SetRange(1, 3);
  s.AddField("vc_remark");
  // Each refused AddValue leaves no row behind, so the three AddChar calls fill the three rows.
  EXPECT_THROW(s.AddValue(std::string("a\x01" "b")), Error);
  EXPECT_THROW(s.AddValue(std::string("a\0b", 3)), Error);
  try {
    s.AddValue("emoji 😀");
    FAIL();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("vc_remark"), std::string::npos);
  }
  // AddChar(0) writes an empty value, which reads back as "".
  s.AddChar(0);
  s.AddChar(U'买');
  s.AddChar(U'A');
  TUnpack u;
  u.Open(p.Data(), p.Length());
  auto& r = u.GetSection(0);
  EXPECT_EQ(r.FieldByName("vc_remark").AsString(), "");
  r.Next();
  EXPECT_EQ(r.FieldByName("vc_remark").AsChar(), U'买');
  r.Next();
  EXPECT_EQ(r.FieldByName("vc_remark").AsChar(), U'A');
}

TEST(PacketDecode, ZeroRowsIsHeaderAndNamesAndSetsEofAtOnce) {
  TPack p;
  auto& s = p.GetSection(0);
  s.SetRange(2, 0);
  s.AddField("a");
  s.AddField("b");
  // With no rows, the packet is just the 17-byte header plus "a\x01b\x01".
  EXPECT_EQ(p.Length(), 17 + 4);
  TUnpack u;
  u.Open(p.Data(), p.Length());
  auto& r = u.GetSection(0);
  EXPECT_TRUE(r.Eof());
  EXPECT_TRUE(r.Bof());
  EXPECT_EQ(r.RowCount(), 0);
  EXPECT_THROW(r.FieldByName("a"), Error);  // no current row: never reads past the names
}

TEST(PacketDecode, NavigationYieldsEachRowOnce) {
  TPack p;
  auto& s = p.GetSection(0);
  s.SetRange(2, 3);
  s.AddField("l_id");
  s.AddField("vc_name");
  for (int i = 1; i <= 3; ++i) {
    s.AddValue(i);
    s.AddValue("n" + std::to_string(i));
  }
  TUnpack u;
  u.Open(p.Data(), p.Length());
  auto& r = u.GetSection(0);
  std::string seen;
  // First, Eof and Next walk the rows in order, and FieldByName reads the current row.
  for (r.First(); !r.Eof(); r.Next()) seen += std::to_string(r.FieldByName("l_id").AsInteger()) + r.FieldByName("vc_name").AsString() + ";";
  EXPECT_EQ(seen, "1n1;2n2;3n3;");
  EXPECT_EQ(r.FieldName(1), "vc_name");
  try {
    r.FieldName(2);
    FAIL();
  } catch (const Error& e) {
    // Column indices run from 0 to count-1; the message quotes the bad index.
    EXPECT_STREQ(e.what(), "列号超出范围: 2");
  }
}

TEST(PacketDecode, TwoSectionsBackToBackAndTrailingBytes) {
  TPack p;
  p.GetSection(0).SetRange(1, 1);
  p.GetSection(0).AddField("x");
  p.GetSection(0).AddValue("1");
  // AddSection appends a second section, encoded directly after the first.
  auto& s1 = p.AddSection();
  s1.SetRange(1, 2);
  s1.AddField("y");
  s1.AddValue("2");
  s1.AddValue("3");
  TUnpack u;
  u.Open(p.Data(), p.Length());
  ASSERT_EQ(u.SectionCount(), 2);
  EXPECT_EQ(u.GetSection(1).FieldByName("y").AsString(), "2");
  EXPECT_THROW(u.GetSection(2), Error);

  // Extra bytes after the last section, even a well-formed column count, make Open fail with the
  // row/column mismatch message.
  std::string withTail = Bytes(p) + "    1\x01";
  EXPECT_EQ(ErrorOf(withTail), "行、列数与实际不符");
}

TEST(PacketDecode, NameLookupRules) {
  TPack p;
  p.GetSection(0).SetRange(1, 1);
  p.GetSection(0).AddField("Error_Info");
  p.GetSection(0).AddValue("x");
  TUnpack u;
  u.Open(p.Data(), p.Length());
  auto& r = u.GetSection(0);
  EXPECT_EQ(r.FieldByName(std::string("error_info")).AsString(), "x");  // string form ignores case
  EXPECT_EQ(r.FieldByName("Error_Info").AsString(), "x");               // zero-terminated form is exact
  try {
    r.FieldByName("error_info");
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "找不到列 error_info");
  }
}

TEST(PacketDecode, MalformedInputFailsWithTheCodecMessages) {
  const std::string head1 = std::string("    1\x01", 6);
  // Cases: non-numeric and zero column counts, negative, overlong and huge row counts, a row count
  // larger than the data, a stray byte after the last separator, and a header cut short.
  struct Case {
    std::string data;
    const char* message;
  } cases[] = {
      {std::string("  abc\x01         0\x01x\x01", 19), "解包列个数错误"},
      {std::string("    0\x01         0\x01", 17), "解包列个数错误"},
      {head1 + std::string("        -1\x01x\x01", 13), "解包记录数错误"},
      {head1 + std::string("99999999999999999999\x01x\x01", 23), "解包记录数错误"},
      {std::string("2147483647\x01" "2147483647\x01x\x01", 24), "解包记录数错误"},
      {head1 + std::string("      1000\x01x\x01", 13), "行、列数与实际不符"},
      {head1 + std::string("         1\x01x\x01v", 14), "行、列数与实际不符"},
      {std::string("    1", 5), "行、列数与实际不符"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.data), c.message) << c.data;
}

TEST(PacketDecode, NonNumericRowCountReadsAsZeroRows) {
  // A row count of "xx" reads as 0 instead of failing, so only the name follows.
  std::string data = std::string("    1\x01    xx\x01name\x01", 18);
  TUnpack u;
  u.Open(data.data(), static_cast<std::int64_t>(data.size()));
  EXPECT_EQ(u.GetSection(0).RowCount(), 0);
}

TEST(PacketDecode, NothingIsReadPastTheGivenSize) {
  // The caller's buffer continues with a separator that lies outside `size`.
  std::string buffer = std::string("    1\x01         1\x01name\x01value\x01", 28);
  // With the size one short, the final separator lies outside the range: Open fails and leaves no
  // sections.
  TUnpack u(false);
  EXPECT_THROW(u.Open(buffer.data(), static_cast<std::int64_t>(buffer.size() - 1)), Error);
  EXPECT_EQ(u.SectionCount(), 0);
  u.Open(buffer.data(), static_cast<std::int64_t>(buffer.size()));
  EXPECT_EQ(u.GetSection(0).FieldByName("name").AsString(), "value");
}

// The tokenizer reads many bytes at a time: separators at every offset of
// its blocks, values longer than a block, sections that end inside one, and
// a last block cut short by the given size must all read as written.
TEST(PacketDecode, TokensOfEveryLengthAtEveryOffsetReadBack) {
  // The 17 shifts lengthen the first name one byte at a time, moving every later separator along
  // with it.
  for (int shift = 0; shift < 17; ++shift) {
    TPack p;
    auto& a = p.GetSection(0);
    a.SetRange(3, 15);
    a.AddField(std::string(static_cast<std::size_t>(shift) + 1, 'n'));
    a.AddField("b");
    a.AddField("c");
    std::vector<std::string> values;
    for (int i = 0; i < 45; ++i) {
      // Value lengths (i*7+shift)%41 run from 0 to 40, e.g. i=3 with shift=2 gives 23. Every fifth
      // non-empty value ends in a Chinese character, so conversion also meets block edges.
      values.push_back(std::string(static_cast<std::size_t>((i * 7 + shift) % 41), static_cast<char>('a' + i % 26)));
      if (i % 5 == 0 && !values.back().empty()) values.back().replace(values.back().size() - 1, 1, "项");
      a.AddValue(values.back());
    }
    auto& b = p.AddSection();
    b.SetRange(1, 1);
    b.AddField("tail");
    b.AddValue("end");
    // Both TUnpack modes must decode the same bytes alike.
    for (bool owned : {true, false}) {
      TUnpack u(owned);
      u.Open(p.Data(), p.Length());
      ASSERT_EQ(u.SectionCount(), 2);
      for (int i = 0; i < 45; ++i) {
        ASSERT_EQ(u.GetSection(0).Value(i / 3, i % 3).AsString(), values[static_cast<std::size_t>(i)]) << shift << " " << i;
      }
      EXPECT_EQ(u.GetSection(1).FieldByName("tail").AsString(), "end");
    }
  }
  // The last separator lies just past the size given: not a separator.
  const std::string data = std::string("    1\x01         2\x01name\x01v\x01", 24) + std::string(40, 'x') + "\x01";
  TUnpack u(false);
  EXPECT_THROW(u.Open(data.data(), static_cast<std::int64_t>(data.size() - 1)), Error);
  u.Open(data.data(), static_cast<std::int64_t>(data.size()));
  EXPECT_EQ(u.GetSection(0).Value(1, 0).AsString(), std::string(40, 'x'));
}

}  // namespace
}  // namespace lum
