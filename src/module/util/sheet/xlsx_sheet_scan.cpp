// A streaming scanner for the worksheet part of a .xlsx package: the one
// large part, whose few element kinds (row, c, v, is/t) it reads straight
// from the UTF-8 bytes as they inflate. Qt's general XML reader handles the
// small parts, and this part too when it is not UTF-8.
#include <QIODevice>
#include <string>
#include <string_view>

#include "module/util/sheet/sheet_cells.h"

namespace lum::sheet {
namespace {

// Rejects 0, values above 0x10FFFF and the surrogate range before encoding, so a character
// reference can never yield an invalid scalar value. For example, 0x1F600 becomes F0 9F 98 80.
void AppendUtf8(std::string& out, unsigned long c) {
  if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) throw BadFile{};
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// Appends `raw` with its character and entity references resolved.
void AppendDecoded(std::string& out, std::string_view raw) {
  // Text up to each '&' is copied unchanged. For example, "a&lt;b&#65;" appends "a<bA".
  for (std::size_t i = 0; i < raw.size();) {
    std::size_t amp = raw.find('&', i);
    out.append(raw.substr(i, amp == std::string_view::npos ? raw.npos : amp - i));
    if (amp == std::string_view::npos) return;
    std::size_t semi = raw.find(';', amp);
    // An '&' without a following ';' throws.
    if (semi == std::string_view::npos) throw BadFile{};
    std::string_view name = raw.substr(amp + 1, semi - amp - 1);
    if (name == "amp") out += '&';
    else if (name == "lt") out += '<';
    else if (name == "gt") out += '>';
    else if (name == "quot") out += '"';
    else if (name == "apos") out += '\'';
    else if (name.size() > 1 && name[0] == '#') {
      // Only a lowercase 'x' marks hex. After "&#X" the 'X' is not a decimal digit, so it throws.
      const bool hex = name[1] == 'x';
      std::string_view digits = name.substr(hex ? 2 : 1);
      // At most 8 digits keeps the value inside an unsigned long, at 0xFFFFFFFF or 99999999 at
      // most. AppendUtf8 then rejects anything out of range.
      if (digits.empty() || digits.size() > 8) throw BadFile{};
      unsigned long c = 0;
      for (char d : digits) {
        int v = d >= '0' && d <= '9' ? d - '0' : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10 : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10 : -1;
        if (v < 0) throw BadFile{};
        c = c * (hex ? 16 : 10) + unsigned(v);
      }
      AppendUtf8(out, c);
    } else {
      // Named entities other than the five predefined ones throw, since no DTD is read.
      throw BadFile{};
    }
    i = semi + 1;
  }
}

// name and attrs point into Scanner::current_, so they are valid only until the next call to Next.
struct Tag {
  enum Kind { Start, End, Empty } kind = Start;
  std::string_view name;   // local name (prefix removed)
  std::string_view attrs;  // the raw attribute text
};

// Pulls 64 KiB chunks from the device into buffer_, with pos_ as the read point. Each call to Next
// returns one tag, and the text before it is handed back raw for AppendDecoded to resolve.
class Scanner {
 public:
  explicit Scanner(QIODevice& device) : device_(device) {}

  // The first bytes: false when the document is not UTF-8 (a byte-order
  // mark of UTF-16, or an encoding declaration other than UTF-8).
  bool IsUtf8() {
    // Up to 256 bytes are enough to hold the byte-order mark and the XML declaration.
    Fill(256);
    std::string_view head(buffer_.data() + pos_, buffer_.size() - pos_);
    if (head.size() >= 2 && ((head[0] == '\xFF' && head[1] == '\xFE') || (head[0] == '\xFE' && head[1] == '\xFF')))
      return false;
    // The UTF-8 mark is consumed. head still begins at the mark, which is why the declaration is
    // also looked for at offset 3.
    if (head.substr(0, 3) == "\xEF\xBB\xBF") pos_ += 3;
    if (head.substr(0, 5) == "<?xml" || head.substr(3, 5) == "<?xml") {
      std::size_t end = head.find("?>");
      std::string_view decl = head.substr(0, end);
      std::size_t enc = decl.find("encoding");
      // With no encoding attribute, or no declaration at all, the part is taken as UTF-8. The
      // value compares without case, so "UTF-8" matches.
      if (enc != std::string_view::npos) {
        std::size_t q = decl.find_first_of("\"'", enc);
        if (q == std::string_view::npos) return false;
        std::size_t q2 = decl.find(decl[q], q + 1);
        if (q2 == std::string_view::npos) return false;
        std::string value(decl.substr(q + 1, q2 - q - 1));
        for (char& c : value) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (value != "utf-8" && value != "utf8") return false;
      }
    }
    return true;
  }

  // The next tag, with the character data before it in `text` (raw, not
  // decoded) unless text is null. False at the end of the document.
  bool Next(Tag& tag, std::string* text) {
    for (;;) {
      std::size_t lt = Find('<');
      if (lt == std::string::npos) {
        if (text) text->append(buffer_, pos_, buffer_.size() - pos_);
        pos_ = buffer_.size();
        return false;
      }
      if (text) text->append(buffer_, pos_, lt - pos_);
      pos_ = lt;
      // Nine bytes cover the longest prefix compared below, "<![CDATA[".
      Fill(9);
      std::string_view at(buffer_.data() + pos_, buffer_.size() - pos_);
      if (at.substr(0, 4) == "<!--") {
        SkipPast("-->");
        continue;
      }
      if (at.substr(0, 9) == "<![CDATA[") {
        pos_ += 9;
        std::size_t end = FindText("]]>");
        if (end == std::string::npos) throw BadFile{};
        // CDATA is added to the raw text escaped, so it passes through AppendDecoded unchanged.
        if (text) AppendCdata(*text, std::string_view(buffer_.data() + pos_, end - pos_));
        pos_ = end + 3;
        continue;
      }
      if (at.substr(0, 2) == "<?") {
        SkipPast("?>");
        continue;
      }
      // Any other "<!" construct, such as a DOCTYPE, ends the scan with BadFile, so no external or
      // declared entities are ever processed.
      if (at.substr(0, 2) == "<!") throw BadFile{};  // DOCTYPE and the like
      std::size_t gt = FindFrom(pos_, '>');
      if (gt == std::string::npos) throw BadFile{};
      // The tag body is copied out because a later Read may erase the front of buffer_ or
      // reallocate it.
      current_.assign(buffer_, pos_ + 1, gt - pos_ - 1);
      pos_ = gt + 1;
      std::string_view body = current_;
      tag.kind = Tag::Start;
      // For example, "<x:c r=\"A1\"/>" gives Empty, name "c" and attrs " r=\"A1\"".
      if (!body.empty() && body[0] == '/') {
        tag.kind = Tag::End;
        body.remove_prefix(1);
      } else if (!body.empty() && body.back() == '/') {
        tag.kind = Tag::Empty;
        body.remove_suffix(1);
      }
      std::size_t nameEnd = body.find_first_of(" \t\r\n");
      std::string_view name = body.substr(0, nameEnd);
      if (name.empty()) throw BadFile{};
      std::size_t colon = name.find(':');
      tag.name = colon == std::string_view::npos ? name : name.substr(colon + 1);
      tag.attrs = nameEnd == std::string_view::npos ? std::string_view() : body.substr(nameEnd);
      return true;
    }
  }

  // Skips to the end of the element whose start tag was just read.
  void SkipElement() {
    // Empty tags leave the depth unchanged. Reaching the document's end before the matching end
    // tag throws.
    int depth = 1;
    Tag tag;
    while (depth > 0) {
      if (!Next(tag, nullptr)) throw BadFile{};
      if (tag.kind == Tag::Start) ++depth;
      else if (tag.kind == Tag::End) --depth;
    }
  }

 private:
  // CDATA text goes into the raw text with its markup characters escaped,
  // so that decoding gives it back unchanged.
  static void AppendCdata(std::string& text, std::string_view data) {
    for (char c : data) {
      // Only '&' and '<' need escaping, since AppendDecoded restores exactly these.
      if (c == '&') text += "&amp;";
      else if (c == '<') text += "&lt;";
      else text += c;
    }
  }

  // Makes at least `n` bytes available from pos_ unless the part ends.
  void Fill(std::size_t n) {
    while (buffer_.size() - pos_ < n && !eof_) Read();
  }
  void Read() {
    // Once the read point passes half the buffer, the consumed front is dropped, so the buffer
    // stays near the size of the unread data. Any index taken before a Read must therefore be
    // recomputed relative to pos_.
    if (pos_ > 0 && pos_ >= buffer_.size() / 2) {
      buffer_.erase(0, pos_);
      pos_ = 0;
    }
    char chunk[1 << 16];
    qint64 got = device_.read(chunk, sizeof chunk);
    // A failed device read throws. A read of zero bytes marks the end.
    if (got < 0) throw BadFile{};
    if (got == 0) eof_ = true;
    buffer_.append(chunk, std::size_t(got));
  }
  std::size_t FindFrom(std::size_t from, char c) {
    for (;;) {
      std::size_t at = buffer_.find(c, from);
      if (at != std::string::npos) return at;
      if (eof_) return std::string::npos;
      // The search resumes at the same distance from pos_ after Read has possibly shifted the
      // buffer.
      std::size_t offset = from - pos_;
      Read();
      from = pos_ + offset;
    }
  }
  std::size_t Find(char c) { return FindFrom(pos_, c); }
  std::size_t FindText(std::string_view s) {
    std::size_t from = pos_;
    for (;;) {
      std::size_t at = buffer_.find(s, from);
      if (at != std::string::npos) return at;
      if (eof_) return std::string::npos;
      // The search restarts s.size() - 1 bytes before the old end, so a match split across two
      // chunks is still found. For "-->" with the buffer ending in "--", the last two bytes are
      // searched again.
      std::size_t offset = buffer_.size() - pos_ >= s.size() ? buffer_.size() - pos_ - s.size() + 1 : 0;
      Read();
      from = pos_ + offset;
    }
  }
  void SkipPast(std::string_view s) {
    std::size_t at = FindText(s);
    if (at == std::string::npos) throw BadFile{};
    pos_ = at + s.size();
  }

  QIODevice& device_;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool eof_ = false;
  std::string current_;  // the body of the last tag; Tag views point into it
};

// The value of attribute `name` (local name) in a raw attribute text.
bool Attribute(std::string_view attrs, std::string_view name, std::string& value) {
  // Walks key="value" pairs in order and returns the first key whose local name matches.
  std::size_t i = 0;
  while (i < attrs.size()) {
    while (i < attrs.size() && (attrs[i] == ' ' || attrs[i] == '\t' || attrs[i] == '\r' || attrs[i] == '\n')) ++i;
    std::size_t eq = attrs.find('=', i);
    if (eq == std::string_view::npos) return false;
    std::string_view key = attrs.substr(i, eq - i);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
    std::size_t q = attrs.find_first_of("\"'", eq);
    // A key without a quoted value throws.
    if (q == std::string_view::npos) throw BadFile{};
    std::size_t q2 = attrs.find(attrs[q], q + 1);
    if (q2 == std::string_view::npos) throw BadFile{};
    std::size_t colon = key.find(':');
    // Namespace declarations are skipped, so asking for "r" does not match xmlns:r. The value is
    // returned entity-decoded.
    if ((colon == std::string_view::npos ? key : key.substr(colon + 1)) == name && key.substr(0, 5) != "xmlns") {
      value.clear();
      AppendDecoded(value, attrs.substr(q + 1, q2 - q - 1));
      return true;
    }
    i = q2 + 1;
  }
  return false;
}

bool ParseInt(const std::string& text, int& out) {
  // Nine digits at most keeps the value below 2^31. Signs and any other characters are refused.
  if (text.empty() || text.size() > 9) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

// "AB12" -> row 12, column 28. False when it is not a cell reference.
bool ParseReference(const std::string& ref, int& row, int& column) {
  std::size_t i = 0;
  int col = 0, r = 0;
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') {
    // Letters count in bijective base 26: "AB" is 1 * 26 + 2 = 28. Only uppercase letters count,
    // and the column limit is checked after each letter so the value cannot overflow.
    col = col * 26 + (ref[i] - 'A' + 1);
    if (col > kMaxColumn) return false;
    ++i;
  }
  // A reference needs both letters and digits. Row 0 is refused by the final test.
  if (i == 0 || i == ref.size()) return false;
  for (; i < ref.size(); ++i) {
    if (ref[i] < '0' || ref[i] > '9') return false;
    r = r * 10 + (ref[i] - '0');
    if (r > kMaxRow) return false;
  }
  row = r;
  column = col;
  return r >= 1;
}

// The text of the <t> elements of an inline string up to </is>, without
// phonetic guides (<rPh>).
std::string InlineText(Scanner& scan) {
  std::string out, raw;
  Tag tag;
  int phonetic = 0;
  for (;;) {
    if (!scan.Next(tag, nullptr)) throw BadFile{};
    // Only </is> ends the loop. Reaching the document's end first throws.
    if (tag.kind == Tag::End && tag.name == "is") return out;
    if (tag.kind == Tag::Start && tag.name == "rPh") ++phonetic;
    if (tag.kind == Tag::End && tag.name == "rPh") --phonetic;
    // Each non-empty <t> must hold text only, followed directly by its end tag. Text inside <rPh>
    // is read but dropped.
    if (tag.kind == Tag::Start && tag.name == "t") {
      raw.clear();
      if (!scan.Next(tag, &raw) || tag.kind != Tag::End) throw BadFile{};
      if (phonetic == 0) AppendDecoded(out, raw);
    }
  }
}

}  // namespace

bool ScanSheetXml(QIODevice& part, const XlsxContext& context, Cells& cells) {
  Scanner scan(part);
  // False is returned before anything is stored in cells, so the caller can reread the part with
  // another reader.
  if (!scan.IsUtf8()) return false;
  Tag tag;
  std::string attr, raw, value, inlineText, type;
  // depth counts open Start tags. Empty tags do not change it, and an end tag with nothing open
  // throws.
  int row = 0, column = 0, depth = 0;
  bool seenRoot = false;
  while (scan.Next(tag, nullptr)) {
    if (tag.kind == Tag::End) {
      if (--depth < 0) throw BadFile{};
      continue;
    }
    if (tag.kind == Tag::Start) ++depth;
    seenRoot = true;
    if (tag.name == "row") {
      int r = 0;
      // A row without a usable r attribute follows the previous row. column resets to 0 so that
      // unreferenced cells count from 1.
      row = Attribute(tag.attrs, "r", attr) && ParseInt(attr, r) ? r : row + 1;
      column = 0;
    } else if (tag.name == "c") {
      int r = 0, c = 0;
      if (Attribute(tag.attrs, "r", attr) && ParseReference(attr, r, c)) {
        row = r;
        column = c;
      } else {
        // A cell with no valid reference takes the column after the previous cell.
        ++column;
      }
      if (!Attribute(tag.attrs, "t", type)) type.clear();
      int style = -1;
      // A missing or non-numeric style becomes -1, which XlsxCellText treats as no style.
      if (Attribute(tag.attrs, "s", attr) && !ParseInt(attr, style)) style = -1;
      value.clear();
      inlineText.clear();
      if (tag.kind == Tag::Start) {
        // The cell's own end tag is consumed inside the loop, so its depth step is undone here.
        --depth;
        for (;;) {
          if (!scan.Next(tag, nullptr)) throw BadFile{};
          if (tag.kind == Tag::End) {
            if (tag.name == "c") break;
            // Any end tag other than </c> at this level means broken nesting and throws.
            throw BadFile{};
          }
          // Empty children such as <v/> add nothing, so the value stays empty.
          if (tag.kind == Tag::Empty) continue;
          if (tag.name == "v") {
            raw.clear();
            if (!scan.Next(tag, &raw) || tag.kind != Tag::End || tag.name != "v") throw BadFile{};
            value.clear();
            AppendDecoded(value, raw);
          } else if (tag.name == "is") {
            inlineText = InlineText(scan);
          } else {
            // Other children, such as a formula element, are skipped whole.
            scan.SkipElement();
          }
        }
      }
      // Every cell element is stored, including empty <c/> ones, using whatever XlsxCellText makes
      // of empty fields.
      Put(cells, row, column, XlsxCellText(type, value, inlineText, style, context));
    }
  }
  // A part with no element at all, or with start tags still open at its end, throws.
  if (!seenRoot || depth != 0) throw BadFile{};
  return true;
}

}  // namespace lum::sheet
