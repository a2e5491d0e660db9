/*
 * Fills voucher templates from a GBK ini file and sends the lines to the shared LumPrinter or
 * collects them. SetValue stores named values, up to kMaxValues of them. PrintHeader, PrintBody
 * and PrintFooter load the section's layout, caching the last section by name, and expand each
 * template line. Expansion replaces & items with formatted values and #nnn with characters. Each
 * line goes to lines_ or, with CR/LF added when DefaultCR is set, to the printer; BeginDoc,
 * SetMode and EndDoc pass straight through. One instance lives in a static unique_ptr managed by
 * CreateReportPrt and FreeReportPrt.
 */
#include "module/util/report/report_prt.h"

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <optional>
#include <utility>

#include "host/lumutils.h"
#include "protocol/number.h"
#include "module/util/format/format.h"
#include "module/util/report/lum_printer.h"

namespace lum {

namespace {

using TKeys = std::vector<std::pair<std::string, std::string>>;

// Upper bound for widths and precisions parsed from templates; larger numbers clamp to it and
// negative ones to 0.
constexpr std::int64_t kMaxColumns = 1000;

// Lowers ASCII letters only. Bytes of multibyte characters are left as they are, so non-ASCII
// names compare exactly.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Blanks and control characters off both ends.
std::string TrimText(std::string_view text) {
  // Every byte up to space counts, including tabs and the CR that CRLF line ends leave after
  // splitting on LF.
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return std::string(text.substr(b, e - b));
}

// The keys of `section` of the GBK ini file at `path` (names compared
// without regard to case, as the platform's ini files do); nullopt when the
// file or the section does not exist. The file is read on every call.
std::optional<TKeys> ReadSection(const std::string& path, std::string_view section) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QStringDecoder gbk("GBK");
  // The whole file is decoded from GBK before parsing, so keys and values come back as UTF-8.
  const QString text = gbk(file.readAll());
  const std::string wanted = Lower(TrimText(section));
  std::optional<TKeys> keys;
  bool inside = false;
  for (const QString& raw : text.split('\n')) {
    std::string line = TrimText(raw.toStdString());
    // Lines starting with a semicolon are comments.
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      // Reading stops at the first header after the wanted section, so a later section of the same
      // name is not merged.
      if (keys && inside) break;
      inside = Lower(TrimText(std::string_view(line).substr(1, line.size() - 2))) == wanted;
      // A section with no keys still yields an empty list, so its existence is told apart from its
      // having keys.
      if (inside) keys.emplace();
      continue;
    }
    if (!inside) continue;
    std::size_t eq = line.find('=');
    // Lines without = are ignored. Duplicate keys are all kept, and lookups return the first.
    if (eq == std::string::npos) continue;
    keys->emplace_back(TrimText(std::string_view(line).substr(0, eq)), TrimText(std::string_view(line).substr(eq + 1)));
  }
  return keys;
}

std::string KeyValue(const TKeys& keys, std::string_view key, std::string fallback = {}) {
  std::string wanted = Lower(key);
  for (const auto& [k, v] : keys)
    if (Lower(k) == wanted) return v;
  return fallback;
}

// Text that is not a number counts as 0.
double ParseNumber(std::string_view text) { return ParseDouble(text).value_or(0); }

int KeyInteger(const TKeys& keys, std::string_view key, int fallback) {
  auto v = ParseInteger(KeyValue(keys, key));
  // A missing or non-integer key gives the fallback; for example, an absent DefaultCR gives 1.
  return v ? static_cast<int>(*v) : fallback;
}

// GBK columns of a UTF-8 text: one for ASCII, two for anything else.
int Columns(std::string_view text) {
  // Counts lead bytes: an ASCII byte adds 1, a lead byte of 0xC0 or more adds 2, and continuation
  // bytes add nothing. For example, a中 is 3 columns.
  int n = 0;
  for (unsigned char c : text)
    if (c < 0x80) ++n;
    else if (c >= 0xC0) n += 2;
  return n;
}

// The UTF-8 characters of `text`.
std::vector<std::string_view> Characters(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = i + 1;
    while (j < text.size() && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80) ++j;
    out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

// Columns `start` (1-based) to start + length - 1 of `text`; a Chinese
// character cut in half by either end leaves a blank for its half.
std::string ColumnSlice(std::string_view text, int start, int length) {
  std::string out;
  int first = std::max(start, 1);
  int last = start + length - 1;
  int col = 1;
  for (std::string_view ch : Characters(text)) {
    int w = Columns(ch);
    int from = col;
    int to = col + w - 1;
    col += w;
    // Characters wholly outside the range are skipped, and wholly inside ones are copied. A
    // straddling character gives one blank per column inside the range: slicing a中b from column 3
    // for 2 columns yields a blank, then b.
    if (to < first || from > last) continue;
    if (from >= first && to <= last) out += ch;
    else out.append(static_cast<std::size_t>(std::min(to, last) - std::max(from, first) + 1), ' ');
  }
  return out;
}

std::string Utf8(char32_t code) {
  // Builds one character from a code point through QString and returns it as UTF-8.
  return QString::fromUcs4(&code, 1).toStdString();
}

}  // namespace

std::string FitText(std::string_view text, int width, TFit fit) {
  // Width is counted in GBK columns, and text already as wide or wider is returned uncut. Centre
  // puts the odd space after, so 3 spaces give 1 before and 2 after.
  int spaces = width - Columns(text);
  if (spaces <= 0) return std::string(text);
  int before = fit == TFit::Left ? 0 : fit == TFit::Right ? spaces : spaces / 2;
  return std::string(static_cast<std::size_t>(before), ' ') + std::string(text) +
         std::string(static_cast<std::size_t>(spaces - before), ' ');
}

TReportPrt::TReportPrt(std::string iniPath) : iniPath_(std::move(iniPath)) {}

void TReportPrt::SetValue(std::string_view name, std::string_view text) {
  // The stored name is trimmed and cut by CutGbk to 20. FindValue applies the same cut, and
  // FormatItem trims before looking up.
  std::string key = CutGbk(TrimText(name), 20);
  std::string value = CutGbk(text, 100);
  for (auto& v : values_)
    if (v.name == key) {
      v.text = std::move(value);
      return;
    }
  // Once kMaxValues names are stored, new names are dropped without notice, while stored names can
  // still be updated.
  if (ValueCount() < kMaxValues) values_.push_back(TValue{std::move(key), std::move(value)});
}

const std::string* TReportPrt::FindValue(std::string_view name) const {
  std::string key = CutGbk(name, 20);
  for (const auto& v : values_)
    if (v.name == key) return &v.text;
  return nullptr;
}

bool TReportPrt::SectionExists(std::string_view section) const {
  // True even for a section without keys.
  return ReadSection(iniPath_, section).has_value();
}

std::optional<std::string> TReportPrt::ReadKey(std::string_view section, std::string_view key) const {
  auto keys = ReadSection(iniPath_, section);
  if (!keys) return std::nullopt;
  const std::string wanted = Lower(key);
  for (const auto& [k, v] : *keys)
    if (Lower(k) == wanted) return v;
  return std::nullopt;
}

int TReportPrt::ReadCount(std::string_view section, const char* key) const {
  // A blank section name reads no file.
  if (TrimText(section).empty()) return 0;
  auto keys = ReadSection(iniPath_, section);
  return keys ? KeyInteger(*keys, key, 0) : 0;
}

bool TReportPrt::HasHeader(std::string_view section) const { return ReadCount(section, "HeaderCount") > 0; }
bool TReportPrt::HasBody(std::string_view section) const { return ReadCount(section, "Count") > 0; }
bool TReportPrt::HasFooter(std::string_view section) const { return ReadCount(section, "FooterCount") > 0; }
bool TReportPrt::HasFileType(std::string_view section) const { return ReadCount(section, "FileType") > 0; }

void TReportPrt::LoadSection(std::string_view section) {
  std::string name = TrimText(section);
  // The last loaded section is cached by trimmed name, so one voucher's header, body and footer
  // read the file once. Changes to the file are not seen until another section is loaded.
  if (name == layout_.section) return;
  ++sectionReads_;
  TKeys keys = ReadSection(iniPath_, name).value_or(TKeys{});
  TLayout l;
  l.section = name;
  // Negative counts become 0. The lines list holds header, body and footer templates in that
  // order, which PrintBlock indexes into.
  l.headerCount = std::max(0, KeyInteger(keys, "HeaderCount", 0));
  l.count = std::max(0, KeyInteger(keys, "Count", 0));
  l.footerCount = std::max(0, KeyInteger(keys, "FooterCount", 0));
  // The three default flags are on unless their key is 0.
  l.defaultInit = KeyInteger(keys, "DefaultInit", 1) != 0;
  l.defaultEnd = KeyInteger(keys, "DefaultEnd", 1) != 0;
  l.defaultCR = KeyInteger(keys, "DefaultCR", 1) != 0;
  // Only the low eight bits of Style are kept.
  l.style = KeyInteger(keys, "Style", 0) & 0xFF;
  l.headLine = CutGbk(KeyValue(keys, "HEADLINE"), 255);
  l.endLine = CutGbk(KeyValue(keys, "ENDLINE"), 255);
  l.fileType = KeyInteger(keys, "FileType", 0);
  // Missing H, L or F keys give empty template lines, which still print as empty lines.
  for (int i = 1; i <= l.headerCount; ++i) l.lines.push_back(KeyValue(keys, "H" + std::to_string(i)));
  for (int i = 1; i <= l.count; ++i) l.lines.push_back(KeyValue(keys, "L" + std::to_string(i)));
  for (int i = 1; i <= l.footerCount; ++i) l.lines.push_back(KeyValue(keys, "F" + std::to_string(i)));
  layout_ = std::move(l);
}

void TReportPrt::Output(const std::string& line) {
  // In line mode no CR/LF is added. To the printer the pair ends the line; without DefaultCR, the
  // next output continues the same line.
  if (outputMode_ == kToLines) lines_.push_back(line);
  else LumPrinter().lumWrite(layout_.defaultCR ? line + "\r\n" : line);
}

void TReportPrt::PrintBlock(std::string_view section, TBlock block) {
  if (TrimText(section).empty()) return;
  try {
    LoadSection(section);
    int first = block == TBlock::Header ? 0
                : block == TBlock::Body ? layout_.headerCount
                                        : layout_.headerCount + layout_.count;
    int count = block == TBlock::Header ? layout_.headerCount
                : block == TBlock::Body ? layout_.count
                                        : layout_.footerCount;
    for (int i = first; i < first + count; ++i) Output(ExpandLine(layout_.lines[static_cast<std::size_t>(i)]));
  } catch (const std::exception&) {
    // A voucher that cannot be written ends here; the caller goes on.
  }
}

void TReportPrt::PrintHeader(std::string_view section) { PrintBlock(section, TBlock::Header); }
void TReportPrt::PrintBody(std::string_view section) { PrintBlock(section, TBlock::Body); }
void TReportPrt::PrintFooter(std::string_view section) { PrintBlock(section, TBlock::Footer); }

void TReportPrt::PrintLines(const std::vector<std::string>& lines) {
  for (const auto& line : lines) Output(line);
}

void TReportPrt::SetMode(int mode) { LumPrinter().SetMode(mode); }
void TReportPrt::BeginDoc() { LumPrinter().BeginDoc(); }
void TReportPrt::EndDoc() { LumPrinter().EndDoc(); }

std::string TReportPrt::ExpandLine(std::string_view templateLine) const {
  // The template is trimmed first, so blanks at either end in the ini never print.
  const std::string line = TrimText(templateLine);
  const std::size_t n = line.size();
  auto digit = [&](std::size_t i) { return i < n && line[i] >= '0' && line[i] <= '9'; };
  std::string out;
  std::size_t i = 0;
  while (i < n) {
    char c = line[i];
    // A # with three decimal digits becomes that code point, so #065 gives A. ## gives a single #
    // and && a single &.
    if (c == '#' && digit(i + 1) && digit(i + 2) && digit(i + 3)) {
      out += Utf8(static_cast<char32_t>(std::stoi(line.substr(i + 1, 3))));
      i += 4;
    } else if (c == '#' && i + 1 < n && line[i + 1] == '#') {
      out += '#';
      i += 2;
    } else if (c == '&' && i + 1 < n && line[i + 1] == '&') {
      out += '&';
      i += 2;
    } else if (c == '&') {
      // An & starts an item that runs to the next ), as in &name(F,12,2); without a ) the item
      // takes the rest of the line.
      std::size_t close = line.find(')', i + 1);
      std::size_t end = close == std::string::npos ? n : close;
      out += FormatItem(std::string_view(line).substr(i + 1, end - i - 1));
      i = close == std::string::npos ? n : close + 1;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::string TReportPrt::FormatItem(std::string_view item) const {
  // The parts hold name, format, width and precision. The last one is not split, so anything after
  // a third comma stays in the precision text.
  std::string parts[4];
  std::size_t open = item.find('(');
  parts[0] = std::string(item.substr(0, open));
  if (open != std::string_view::npos) {
    std::string_view rest = item.substr(open + 1);
    for (int k = 1; k < 4; ++k) {
      std::size_t comma = k < 3 ? rest.find(',') : std::string_view::npos;
      parts[k] = std::string(rest.substr(0, comma));
      if (comma == std::string_view::npos) break;
      rest = rest.substr(comma + 1);
    }
  }
  for (auto& p : parts) p = CutGbk(TrimText(p), 30);
  const std::string* found = FindValue(parts[0]);
  // An unknown name prints nothing, not even padding.
  if (!found) return {};
  const std::string& value = *found;
  const std::string& format = parts[1];
  // Widths beyond a printer line are taken as the longest line.
  auto number = [](const std::string& text) {
    return static_cast<int>(std::clamp<std::int64_t>(ParseInteger(text).value_or(0), 0, kMaxColumns));
  };
  const int width = number(parts[2]);
  const int precision = number(parts[3]);

  // A leading - selects left padding for B and I. The letter after it, case-folded, picks the
  // conversion.
  bool left = !format.empty() && format[0] == '-';
  char letter = format.size() > (left ? 1u : 0u) ? format[left ? 1 : 0] : '\0';
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  TFit pad = left ? TFit::Left : TFit::Right;
  auto fitted = [&](const std::string& text) { return FitText(TrimText(text), width, TFit::Centre); };

  switch (letter) {
    case 'S':
    case 'C':
      // The trimmed value is centred in width; wider values pass uncut.
      return fitted(value);
    case 'N':
    case 'D':
      // Values that are not integers print as 0.
      return fitted(std::to_string(ParseInteger(value).value_or(0)));
    // Precision is held at 15 at most. For example, 3.14159 with precision 2 gives 3.14, centred.
    case 'F':
      // Rounded as every amount of the system is: half away from zero.
      return fitted(FormatFixed(ParseNumber(value), std::min(precision, 15)));
    case 'Z':
      if (left) return {};
      {
        // Zero-fills on the left up to width. A wider value keeps its first width columns, so
        // 12345 at width 3 gives 123.
        std::string t = TrimText(value);
        if (Columns(t) > width) return ColumnSlice(t, 1, width);
        return std::string(static_cast<std::size_t>(width - Columns(t)), '0') + t;
      }
    case 'B':
      // Right-aligned in width unless the format starts with -.
      return FitText(fmt::AmountInWords(ParseNumber(value)), width, pad);
    case 'I':
      return FitText(ColumnSlice(value, width, precision), precision, pad);
    default:
      // Unknown letters print nothing.
      return {};
  }
}

namespace {
std::unique_ptr<TReportPrt>& Instance() {
  static std::unique_ptr<TReportPrt> instance;
  return instance;
}
}  // namespace

TReportPrt& CreateReportPrt(const std::string& iniPath) {
  // Each call destroys any previous instance, with its stored values and cached layout.
  Instance() = std::make_unique<TReportPrt>(iniPath);
  return *Instance();
}

// Returns nullptr before CreateReportPrt and after FreeReportPrt.
TReportPrt* ReportPrt() { return Instance().get(); }

void FreeReportPrt() { Instance().reset(); }

}  // namespace lum
