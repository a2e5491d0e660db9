// The packet codec: sections of counts, field names and values, each token
// closed by the byte 0x01, text in GBK on the wire.
//
// Section layout: "%5d" column count, 0x01, "%10d" row count, 0x01, one name
// token per column, then rows x columns value tokens, row by row. A packet is
// one or more sections back to back. The encoder writes a zero byte after the
// last separator, outside the counted length.
//
// Strings crossing this API are UTF-8; conversion to and from GBK happens
// here, once: when a value is added and when a value is read.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lum {

class TPack;

// One section of a request or reply being built.
class TPackSection {
 public:
  // Writes the section header; must be the first call on the section.
  void SetRange(int colCount, int rowCount);
  // Appends a field name; names come before values.
  void AddField(std::string_view name);
  // Appends a text value. Raises Error when the text holds byte 0x00 or 0x01
  // or a character GBK cannot encode (the message names the field).
  void AddValue(std::string_view text);
  void AddValue(const char* text) { AddValue(std::string_view(text)); }
  void AddValue(const std::string& text) { AddValue(std::string_view(text)); }
  // Appends an integer as decimal text.
  void AddValue(std::int64_t value);
  void AddValue(int value) { AddValue(static_cast<std::int64_t>(value)); }
  // Appends a float with `decimals` digits after the point, rounded by
  // RoundDecimal (the same text every display shows).
  void AddValue(double value, int decimals);
  // Appends one character; character 0 is sent as an empty value.
  void AddChar(char32_t c);
  // Appends a float in the general decimal form (FormatNumber).
  void AddGeneral(double value);

  int ColCount() const { return colCount_; }
  int RowCount() const { return rowCount_; }
  int FieldCount() const { return static_cast<int>(names_.size()); }
  int ValueCount() const { return valueCount_; }

 private:
  friend class TPack;
  explicit TPackSection(TPack* owner) : owner_(owner) {}
  void AppendToken(std::string_view gbk);
  std::string CurrentFieldName() const;

  TPack* owner_;
  bool started_ = false;
  int colCount_ = 0;
  int rowCount_ = 0;
  int valueCount_ = 0;
  std::vector<std::string> names_;
};

// A packet being built. Section 0 exists from the start; AddSection appends
// another one after the previous is complete.
class TPack {
 public:
  explicit TPack(bool ownsBuffer = true);
  TPack(const TPack&) = delete;
  TPack& operator=(const TPack&) = delete;

  // Section i; raises Error when i is not a section of this pack.
  TPackSection& GetSection(int i);
  TPackSection& AddSection();
  int SectionCount() const { return static_cast<int>(sections_.size()); }

  // The encoded bytes (Length bytes, followed by a zero byte).
  const char* Data() const { return buffer_.get(); }
  std::int32_t Length() const { return static_cast<std::int32_t>(used_); }
  std::string_view Bytes() const { return std::string_view(buffer_.get(), used_); }

 private:
  friend class TPackSection;
  // Appends `bytes` and `tail` (when not 0), keeping the zero byte after them.
  void Append(std::string_view bytes, char tail) {
    const std::size_t size = bytes.size() + (tail != 0 ? 1 : 0);
    if (capacity_ - used_ <= size) Grow(size);
    char* out = buffer_.get() + used_;
    std::memcpy(out, bytes.data(), bytes.size());
    if (tail != 0) out[bytes.size()] = tail;
    used_ += size;
    out[size] = '\0';
  }
  // Makes room for `size` more bytes and the zero byte.
  void Grow(std::size_t size);
  struct Free {
    void operator()(char* p) const;
  };
  // buffer_ grows geometrically (realloc: large blocks are remapped, not
  // copied) ahead of the encoded bytes [0, used_); buffer_[used_] is always 0.
  std::unique_ptr<char, Free> buffer_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  std::vector<std::unique_ptr<TPackSection>> sections_;
};

class TUnpackSection;

namespace detail {
// True when every byte is below 0x80 (the same text in GBK and UTF-8); eight
// bytes at a time, inline, since most values are short ASCII.
inline bool AllAscii(std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  std::uint64_t seen = 0;
  if (n >= 8) {
    std::uint64_t word;
    for (; n > 8; p += 8, n -= 8) {
      std::memcpy(&word, p, 8);
      seen |= word;
    }
    std::memcpy(&word, p + n - 8, 8);  // the last eight bytes, overlapping the words before
    seen |= word;
  } else if (n >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, p, 4);
    std::memcpy(&tail, p + n - 4, 4);
    seen = head | tail;
  } else {
    for (; n > 0; ++p, --n) seen |= static_cast<unsigned char>(*p);
  }
  return (seen & 0x8080808080808080ull) == 0;
}

// True when some byte is 0x00, 0x01 (a separator) or from 0x80 on (not
// ASCII): text that needs more than copying into a packet.
inline bool NeedsCare(std::string_view bytes) {
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  constexpr std::uint64_t kTwos = 0x0202020202020202ull;
  const auto care = [](std::uint64_t w) { return ((w & kHigh) | ((w - kTwos) & ~w & kHigh)) != 0; };
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  std::uint64_t word = 0;
  if (n >= 8) {
    for (; n > 8; p += 8, n -= 8) {
      std::memcpy(&word, p, 8);
      if (care(word)) return true;
    }
    std::memcpy(&word, p + n - 8, 8);
    return care(word);
  }
  if (n >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, p, 4);
    std::memcpy(&tail, p + n - 4, 4);
    // Both halves in one word, so no byte of the word is a padding zero.
    return care(static_cast<std::uint64_t>(head) << 32 | tail);
  }
  for (; n > 0; ++p, --n) {
    if (static_cast<unsigned char>(static_cast<unsigned char>(*p) - 2u) >= 0x7Eu) return true;
  }
  return false;
}
}  // namespace detail

// A value as an error message quotes it: its UTF-8 text with every byte the
// code page does not know and every control character (NUL included) shown
// as "?", cut to 32 characters ("…" after them). Never fails.
std::string ShownValue(std::string_view raw);

// One value of a decoded section: a view of its token inside the unpack.
class TField {
 public:
  TField(std::string_view name, std::string_view raw) : name_(name), raw_(raw) {}
  // The value as UTF-8 text. ASCII is taken as it is; only other text goes
  // through the code-page conversion.
  std::string AsString() const { return detail::AllAscii(raw_) ? std::string(raw_) : Converted(); }
  // "" gives 0; integral decimal text ("12.0") is accepted; anything else
  // raises Error naming the field and the text (ShownValue), "超出范围"
  // for digits beyond 64 bits.
  std::int64_t AsInteger() const;
  // "" gives 0; a non-number raises Error naming the field and the text
  // (ShownValue), and so does a number out of range (ParseDouble: beyond
  // the doubles or below the smallest normal one, such as 1e-320), with
  // "超出范围".
  double AsFloat() const;
  // The first character; "" gives character 0.
  char32_t AsChar() const;
  // The raw GBK bytes of the token.
  std::string_view Raw() const { return raw_; }
  std::string_view Name() const { return name_; }

 private:
  std::string Converted() const;
  std::string_view name_;
  std::string_view raw_;
};

// One decoded section with its cursor.
class TUnpackSection {
 public:
  int ColCount() const { return colCount_; }
  int RowCount() const { return rowCount_; }
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  void First();
  void Next();
  // Exact, case-sensitive lookup of a zero-terminated name.
  TField FieldByName(const char* name) const;
  // Lookup ignoring case.
  TField FieldByName(const std::string& name) const;
  // True when the section has a column named `name` (case ignored).
  bool HasField(const std::string& name) const;
  // Name token i; raises "列号超出范围: %d" outside 0..ColCount-1.
  std::string FieldName(int i) const;
  // The value at row `row`, column `col`, without moving the cursor.
  TField Value(int row, int col) const {
    if (row < 0 || row >= rowCount_ || col < 0 || col >= colCount_) OutOfRange();
    const std::size_t index =
        static_cast<std::size_t>(colCount_) * (static_cast<std::size_t>(row) + 1) + static_cast<std::size_t>(col);
    return TField(Token(static_cast<std::size_t>(col)), Token(index));
  }

 private:
  friend class TUnpack;
  std::string_view Token(std::size_t i) const {
    const std::uint32_t start = starts_[i];
    return std::string_view(base_ + start, starts_[i + 1] - 1 - start);
  }
  [[noreturn]] static void OutOfRange();
  TField FieldAt(int index) const;

  const char* base_ = nullptr;
  int colCount_ = 0;
  int rowCount_ = 0;
  bool eof_ = true;
  bool bof_ = true;
  std::size_t cursor_ = 0;
  // Start offsets of the tokens in base_, plus one sentinel past the end:
  // token i spans [starts_[i], starts_[i + 1] - 1).
  std::vector<std::uint32_t> starts_;
};

// A decoded packet.
class TUnpack {
 public:
  explicit TUnpack(bool ownsBuffer = true) : ownsBuffer_(ownsBuffer) {}
  TUnpack(const TUnpack&) = delete;
  TUnpack& operator=(const TUnpack&) = delete;

  // Decodes `size` bytes. With ownsBuffer the data is copied first; otherwise
  // the caller's bytes must outlive the unpack. Raises Error with the codec's
  // messages; nothing is read past `size`.
  void Open(const void* data, std::int64_t size);
  // Section i; raises Error when i is not a decoded section.
  TUnpackSection& GetSection(int i);
  int SectionCount() const { return sectionCount_; }

 private:
  bool ownsBuffer_;
  std::string buffer_;
  std::vector<std::unique_ptr<TUnpackSection>> sections_;
  int sectionCount_ = 0;
};

}  // namespace lum
