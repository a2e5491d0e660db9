/*
 * Encodes and decodes the packet format, where every token ends in byte 0x01. TPack owns a
 * malloc'd buffer that grows as needed and is kept zero-terminated. Its TPackSections append to
 * that buffer in a fixed order: SetRange writes the header, AddField each name, then AddValue the
 * values row by row, converting UTF-8 to GBK. TUnpack::Open splits received bytes into sections
 * and records each token's offset in starts_, so TFields are views into the bytes that convert to
 * text or numbers only when read. TUnpackSection moves a row cursor with First and Next.
 */
#include "packet.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "error.h"
#include "gbk.h"
#include "number.h"

namespace lum {
namespace {

constexpr char kSep = '\x01';
// Largest token count one section may declare (columns x (rows + 1)).
constexpr std::uint64_t kMaxTokens = std::uint64_t{1} << 28;

const char* const kBadColumns = "解包列个数错误";
const char* const kBadRows = "解包记录数错误";
const char* const kCountMismatch = "行、列数与实际不符";

// A header count: spaces, an optional sign, digits, spaces. Text that is not
// a number counts as 0; more digits than fit count as INT64_MAX.
std::int64_t ParseCount(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  bool neg = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return 0;
  for (char c : s)
    if (c < '0' || c > '9') return 0;
  while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
  // Leading zeros are stripped, so 18 digits (at most 999999999999999999, below 2^63) always fit;
  // longer runs saturate and fail Open's range checks.
  if (s.size() > 18) return neg ? INT64_MIN : INT64_MAX;
  std::int64_t v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return neg ? -v : v;
}

// Finds the next `count` separators from p on, not reading at or past `end`:
// out[0] = p - base, out[k + 1] = the offset after the k-th separator (the
// start of the next token). Returns the position after the last one, or
// nullptr when [p, end) holds fewer.
const char* FindTokens(const char* base, const char* p, const char* end, std::uint32_t* out, std::size_t count) {
  out[0] = static_cast<std::uint32_t>(p - base);
  std::size_t found = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: one compare gives every separator among them.
  const __m128i sep = _mm_set1_epi8(kSep);
  // The unaligned load reads sixteen bytes, so this loop stops once fewer than sixteen remain
  // before end, and memchr finishes the tail.
  while (found < count && end - p >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, sep)));
    const auto offset = static_cast<std::uint32_t>(p - base) + 1;
    while (hits != 0 && found < count) {
      // The lowest set bit marks the earliest separator in the chunk; its index plus one is where
      // the next token starts, and clearing the bit moves on to the next.
      out[++found] = offset + static_cast<std::uint32_t>(__builtin_ctz(hits));
      hits &= hits - 1;
    }
    // Separators past the count-th in this chunk are left unread; the return points just after the
    // count-th.
    if (found == count) return base + out[count];
    p += 16;
  }
#endif
  for (; found < count; ++found) {
    const char* s = static_cast<const char*>(std::memchr(p, kSep, static_cast<std::size_t>(end - p)));
    if (s == nullptr) return nullptr;
    p = s + 1;
    out[found + 1] = static_cast<std::uint32_t>(p - base);
  }
  return base + out[count];
}

// Folds only the bytes A to Z; all other bytes, GBK ones included, must match exactly, so "FundId"
// equals "fundid".
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// ---- encoding -------------------------------------------------------------

void TPack::Free::operator()(char* p) const { std::free(p); }

TPack::TPack(bool /*ownsBuffer*/) {
  // The 1024-byte buffer starts with only the zero byte, so Data() is an empty zero-terminated
  // string; section 0 exists at once, awaiting SetRange.
  buffer_.reset(static_cast<char*>(std::malloc(1024)));
  if (!buffer_) throw std::bad_alloc();
  capacity_ = 1024;
  buffer_.get()[0] = '\0';
  sections_.push_back(std::unique_ptr<TPackSection>(new TPackSection(this)));
}

TPackSection& TPack::GetSection(int i) {
  if (i < 0 || i >= static_cast<int>(sections_.size())) throw Error("段号超出范围: " + std::to_string(i));
  return *sections_[static_cast<std::size_t>(i)];
}

TPackSection& TPack::AddSection() {
  const TPackSection& last = *sections_.back();
  // The previous section must have had SetRange and exactly colCount x rowCount values: 3 columns
  // by 2 rows needs 6 AddValue calls.
  if (!last.started_ || last.valueCount_ != last.colCount_ * last.rowCount_)
    throw Error("前一段的字段或数值未填完");
  sections_.push_back(std::unique_ptr<TPackSection>(new TPackSection(this)));
  return *sections_.back();
}

void TPackSection::SetRange(int colCount, int rowCount) {
  if (started_) throw Error("SetRange 只能调用一次");
  if (colCount < 1 || rowCount < 0) throw Error("SetRange 参数非法");
  // "%5d" 0x01 "%10d" 0x01, written by hand: this runs for every reply.
  char header[32];
  // Writes value right-aligned in width with leading spaces and never truncates: 3 in width 5
  // gives four spaces, then 3. Values are non-negative here, and two full ints with separators
  // still fit in header.
  const auto put = [](char* field, int width, int value) {
    char digits[16];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    const int pad = width > n ? width - n : 0;
    std::memset(field, ' ', static_cast<std::size_t>(pad));
    for (int k = 0; k < n; ++k) field[pad + k] = digits[n - 1 - k];
    return field + pad + n;
  };
  char* end = put(header, 5, colCount);
  *end++ = kSep;
  end = put(end, 10, rowCount);
  *end++ = kSep;
  // The header carries its own separators, so no tail byte is added.
  owner_->Append(std::string_view(header, static_cast<std::size_t>(end - header)), 0);
  started_ = true;
  colCount_ = colCount;
  rowCount_ = rowCount;
}

void TPack::Grow(std::size_t size) {
  // Doubles the capacity, unless the new bytes plus the zero byte need more, in which case it
  // takes exactly that.
  const std::size_t capacity = std::max(capacity_ * 2, used_ + size + 1);
  char* grown = static_cast<char*>(std::realloc(buffer_.get(), capacity));
  if (grown == nullptr) throw std::bad_alloc();
  // On success realloc has freed or moved the old block, so it is released rather than freed again
  // by reset; on failure buffer_ still owns it unchanged.
  static_cast<void>(buffer_.release());  // realloc took the old block
  buffer_.reset(grown);
  capacity_ = capacity;
}

void TPackSection::AppendToken(std::string_view gbk) { owner_->Append(gbk, kSep); }

std::string TPackSection::CurrentFieldName() const {
  if (colCount_ == 0) return {};
  // The column of the next value: with 3 columns and 4 values added, column 1.
  std::size_t i = static_cast<std::size_t>(valueCount_ % colCount_);
  return i < names_.size() ? names_[i] : std::to_string(i);
}

void TPackSection::AddField(std::string_view name) {
  if (!started_) throw Error("AddField 之前必须先调用 SetRange");
  if (static_cast<int>(names_.size()) >= colCount_) throw Error("字段个数超过 SetRange 的列数: " + std::string(name));
  if (name.find('\x01') != std::string_view::npos || name.find('\0') != std::string_view::npos)
    throw Error("字段名含有非法字符");
  // Converted before anything is stored, so a name GBK cannot encode raises with names_ and the
  // buffer unchanged.
  std::string gbk = ToGbk(name, name);
  names_.emplace_back(name);
  AppendToken(gbk);
}

void TPackSection::AddValue(std::string_view text) {
  if (!started_ || static_cast<int>(names_.size()) != colCount_) throw Error("AddValue 之前必须先加完全部字段");
  if (valueCount_ >= colCount_ * rowCount_) throw Error("数值个数超过 SetRange 的行列数");
  // ASCII from 0x02 on is the same in GBK and needs nothing more.
  if (!detail::NeedsCare(text)) {
    owner_->Append(text, kSep);
    ++valueCount_;
    return;
  }
  if (text.find('\x01') == std::string_view::npos && text.find('\0') == std::string_view::npos) {
    std::string gbk;
    // The first attempt passes no name, so the field name is built only when the conversion fails.
    try {
      gbk = ToGbk(text);
    } catch (const Error&) {
      gbk = ToGbk(text, CurrentFieldName());  // raises again, naming the field
    }
    AppendToken(gbk);
    ++valueCount_;
    return;
  }
  // Reached only when text holds 0x00 or 0x01, so the check below always raises, naming the field.
  std::string field = CurrentFieldName();
  if (text.find('\x01') != std::string_view::npos || text.find('\0') != std::string_view::npos)
    throw Error("字段 " + field + " 的数值含有非法字符(0x00或0x01)");
  AppendToken(ToGbk(text, field));
  ++valueCount_;
}

void TPackSection::AddValue(std::int64_t value) { AddValue(std::string_view(std::to_string(value))); }

void TPackSection::AddValue(double value, int decimals) { AddValue(std::string_view(FormatFixed(value, decimals))); }

void TPackSection::AddGeneral(double value) { AddValue(std::string_view(FormatNumber(value))); }

void TPackSection::AddChar(char32_t c) {
  if (c == 0) {
    AddValue(std::string_view());
    return;
  }
  std::string utf8;
  // Encodes c as UTF-8 by range, which AddValue then converts to GBK: U+4E2D gives E4 B8 AD.
  if (c < 0x80) {
    utf8.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
    utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    utf8.push_back(static_cast<char>(0xE0 | (c >> 12)));
    utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    utf8.push_back(static_cast<char>(0xF0 | (c >> 18)));
    utf8.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  AddValue(std::string_view(utf8));
}

// ---- values ---------------------------------------------------------------

std::string TField::Converted() const { return FromGbk(raw_); }

std::string ShownValue(std::string_view raw) {
  constexpr std::size_t kShownCharacters = 32;
  const std::string utf8 = FromGbk(raw);
  std::string shown;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // Sequence length comes from the lead byte; the min keeps a cut-off final sequence inside the
    // string.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::string_view character(utf8.data() + i, std::min(length, utf8.size() - i));
    i += character.size();
    // The 33rd character is replaced by the ellipsis, so a value of exactly 32 characters is shown
    // whole.
    if (++characters > kShownCharacters) {
      shown += "…";
      break;
    }
    // A byte the code page does not know, or a control character: "?".
    if (character == "\xEF\xBF\xBD" || (lead < 0x20 || lead == 0x7F))
      shown += '?';
    else
      shown += character;
  }
  return shown;
}

std::int64_t TField::AsInteger() const {
  if (raw_.empty()) return 0;
  NumberError why = NumberError::None;
  // ParseInteger fills why, so twenty nines report out of range while "1,5" reports not an
  // integer.
  if (auto v = ParseInteger(raw_, &why)) return *v;
  throw Error("字段 " + std::string(name_) + (why == NumberError::OutOfRange ? " 的值超出范围: " : " 的值不是整数: ") +
              ShownValue(raw_));
}

double TField::AsFloat() const {
  if (raw_.empty()) return 0;
  NumberError why = NumberError::None;
  if (auto v = ParseDouble(raw_, &why)) return *v;
  throw Error("字段 " + std::string(name_) + (why == NumberError::OutOfRange ? " 的值超出范围: " : " 的值不是数字: ") +
              ShownValue(raw_));
}

char32_t TField::AsChar() const {
  if (raw_.empty()) return 0;
  unsigned char first = static_cast<unsigned char>(raw_[0]);
  if (first < 0x80) return first;
  // Only the first two bytes, one double-byte GBK character, are decoded; a lone trailing lead
  // byte decodes to U+FFFD.
  std::string utf8 = FromGbk(raw_.substr(0, raw_.size() >= 2 ? 2 : 1));
  const unsigned char* u = reinterpret_cast<const unsigned char*>(utf8.data());
  if (utf8.size() >= 3 && (u[0] & 0xF0) == 0xE0) return ((u[0] & 0x0Fu) << 12) | ((u[1] & 0x3Fu) << 6) | (u[2] & 0x3Fu);
  if (utf8.size() >= 2 && (u[0] & 0xE0) == 0xC0) return ((u[0] & 0x1Fu) << 6) | (u[1] & 0x3Fu);
  return 0xFFFD;
}

// ---- decoding -------------------------------------------------------------

void TUnpackSection::OutOfRange() { throw Error("行号或列号超出范围"); }

void TUnpackSection::First() {
  // Tokens 0..colCount-1 are the names, so index colCount is the first value of row 0; an empty
  // section parks there with Eof and Bof both set.
  if (rowCount_ == 0) {
    eof_ = bof_ = true;
    cursor_ = static_cast<std::size_t>(colCount_);
    return;
  }
  cursor_ = static_cast<std::size_t>(colCount_);
  eof_ = bof_ = false;
}

void TUnpackSection::Next() {
  std::size_t tokenCount = starts_.empty() ? 0 : starts_.size() - 1;
  // The next row would start at cursor + colCount: with 3 columns and 2 rows (9 tokens) the cursor
  // goes 3, then 6, then stays at 6 with Eof set.
  if (cursor_ + static_cast<std::size_t>(colCount_) >= tokenCount) {
    eof_ = true;
    return;
  }
  cursor_ += static_cast<std::size_t>(colCount_);
  eof_ = bof_ = false;
}

TField TUnpackSection::FieldAt(int index) const {
  std::string_view name = Token(static_cast<std::size_t>(index));
  if (rowCount_ == 0) throw Error("没有当前记录: " + std::string(name));
  return TField(name, Token(cursor_ + static_cast<std::size_t>(index)));
}

TField TUnpackSection::FieldByName(const char* name) const {
  // Compared byte for byte in GBK against the name tokens; the first match wins.
  std::string gbk = ToGbk(name, name);
  for (int i = 0; i < colCount_; ++i)
    if (Token(static_cast<std::size_t>(i)) == gbk) return FieldAt(i);
  throw Error(std::string("找不到列 ") + name);
}

TField TUnpackSection::FieldByName(const std::string& name) const {
  std::string gbk = ToGbk(name, name);
  for (int i = 0; i < colCount_; ++i)
    if (EqualsIgnoreCase(Token(static_cast<std::size_t>(i)), gbk)) return FieldAt(i);
  throw Error("找不到列 " + name);
}

bool TUnpackSection::HasField(const std::string& name) const {
  std::string gbk = ToGbk(name, name);
  for (int i = 0; i < colCount_; ++i)
    if (EqualsIgnoreCase(Token(static_cast<std::size_t>(i)), gbk)) return true;
  return false;
}

std::string TUnpackSection::FieldName(int i) const {
  if (i < 0 || i >= colCount_) {
    char msg[64];
    std::snprintf(msg, sizeof msg, "列号超出范围: %d", i);
    throw Error(msg);
  }
  return FromGbk(Token(static_cast<std::size_t>(i)));
}


TUnpackSection& TUnpack::GetSection(int i) {
  // Bounded by sectionCount_, not sections_.size(), so sections kept from an earlier Open stay
  // unreachable.
  if (i < 0 || i >= sectionCount_) throw Error("段号超出范围: " + std::to_string(i));
  return *sections_[static_cast<std::size_t>(i)];
}

void TUnpack::Open(const void* data, std::int64_t size) {
  sectionCount_ = 0;
  if (size <= 0) return;
  // Token offsets are kept as uint32_t in starts_, so sizes from UINT32_MAX on are refused.
  if (static_cast<std::uint64_t>(size) >= UINT32_MAX) throw Error(kCountMismatch);
  const char* base;
  if (ownsBuffer_) {
    buffer_.assign(static_cast<const char*>(data), static_cast<std::size_t>(size));
    base = buffer_.data();
  } else {
    base = static_cast<const char*>(data);
  }
  const char* end = base + size;
  const char* p = base;
  // A failed decode leaves no section to read.
  struct ResetOnFailure {
    int& count;
    bool done = false;
    ~ResetOnFailure() {
      if (!done) count = 0;
    }
  } guard{sectionCount_};

  auto nextToken = [&](std::string_view& token) {
    // Bounded by end, so a header without its separator raises instead of reading past the data.
    const char* sep = static_cast<const char*>(std::memchr(p, kSep, static_cast<std::size_t>(end - p)));
    if (sep == nullptr) throw Error(kCountMismatch);
    token = std::string_view(p, static_cast<std::size_t>(sep - p));
    p = sep + 1;
  };

  // Bytes after a section are read as another section, so a trailing zero byte, like the one TPack
  // writes after Length, raises kCountMismatch.
  while (p < end) {
    // Section objects are reused across Opens; one is allocated only when this packet has more
    // sections than any earlier one.
    if (sectionCount_ == static_cast<int>(sections_.size())) sections_.push_back(std::make_unique<TUnpackSection>());
    TUnpackSection& s = *sections_[static_cast<std::size_t>(sectionCount_)];
    ++sectionCount_;
    s.base_ = base;
    s.starts_.clear();
    s.colCount_ = s.rowCount_ = 0;
    s.eof_ = s.bof_ = true;

    std::string_view token;
    nextToken(token);
    std::int64_t cols = ParseCount(token);
    if (cols < 1 || cols > INT32_MAX) throw Error(kBadColumns);
    nextToken(token);
    std::int64_t rows = ParseCount(token);
    if (rows < 0 || rows > INT32_MAX) throw Error(kBadRows);
    // Names plus values: 3 columns and 2 rows give 3 x 3 = 9 tokens. Both counts are at most
    // INT32_MAX, so the product cannot overflow 64 bits.
    std::uint64_t tokens = static_cast<std::uint64_t>(cols) * (static_cast<std::uint64_t>(rows) + 1);
    if (tokens > kMaxTokens) throw Error(kBadRows);
    // Each token ends in a separator byte, so more tokens than remaining bytes cannot be present;
    // the count is refused before starts_ is sized.
    if (tokens > static_cast<std::uint64_t>(end - p)) throw Error(kCountMismatch);
    s.colCount_ = static_cast<int>(cols);
    s.rowCount_ = static_cast<int>(rows);

    // One offset per token plus the sentinel, which FindTokens fills with the offset after the
    // last separator.
    s.starts_.resize(static_cast<std::size_t>(tokens) + 1);
    p = FindTokens(base, p, end, s.starts_.data(), static_cast<std::size_t>(tokens));
    if (p == nullptr) throw Error(kCountMismatch);
    s.First();
  }
  guard.done = true;
}

}  // namespace lum
