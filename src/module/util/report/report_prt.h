// The voucher printer: fixed-layout vouchers described by sections of a GBK
// ini file (a header, a body and a footer block of template lines), filled
// from named values and written to the shared line printer.
//
// Template lines: "#nnn" writes the character with code nnn, "##" one "#",
// "&&" one "&"; "&name(format, width, precision)" is replaced by the named
// value in that format. Widths count GBK columns (a Chinese character takes
// two). Formats, by their first letter (a leading "-" justifies left):
//   S, C  text              N, D  integer         F  fixed-point number
//   Z     zero-padded on the left, cut to the width
//   B     amount in Chinese capital numerals     I  part of the text
// S, C, N, D and F are centred in the width; a value wider than the width
// is written whole (only Z cuts). An unknown format, or a name without a
// value, gives an empty text.
//
// Guarantee: layouts never raise; missing keys read as their defaults. A
// failure while a block is written ends that block silently.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lum {

class TReportPrt {
 public:
  // Output modes: to the line printer, or (4) into Lines().
  static constexpr int kToPrinter = 0;
  static constexpr int kToLines = 4;
  static constexpr int kMaxValues = 500;

  struct TLayout {
    std::string section;  // the section these lines were read from
    int headerCount = 0;
    int count = 0;
    int footerCount = 0;
    bool defaultInit = true;
    bool defaultEnd = true;
    bool defaultCR = true;
    int style = 0;
    std::string headLine;
    std::string endLine;
    int fileType = 0;
    std::vector<std::string> lines;  // header, body and footer lines in order
  };

  explicit TReportPrt(std::string iniPath);

  // Sets the value of `name` (trimmed, at most 20 columns; the value at
  // most 100): replaces an earlier value of that name, else adds one while
  // fewer than 500 exist, else drops it.
  void SetValue(std::string_view name, std::string_view text);
  int ValueCount() const { return static_cast<int>(values_.size()); }

  bool SectionExists(std::string_view section) const;
  // The text of `key` in `section` of the file as it stands now (names
  // compared without regard to case); nullopt when the file, the section or
  // the key does not exist.
  std::optional<std::string> ReadKey(std::string_view section, std::string_view key) const;
  // Whether the section's "HeaderCount" / "Count" / "FooterCount" /
  // "FileType" is above 0; false for a blank section name.
  bool HasHeader(std::string_view section) const;
  bool HasBody(std::string_view section) const;
  bool HasFooter(std::string_view section) const;
  bool HasFileType(std::string_view section) const;

  // Write the block of the section (read from the file unless it is the
  // section last read); nothing for a blank section name.
  void PrintHeader(std::string_view section);
  void PrintBody(std::string_view section);
  void PrintFooter(std::string_view section);
  // Writes each line as it is, followed by CR LF when the layout's DefaultCR
  // is set (in output mode 4 into Lines(), as the blocks are).
  void PrintLines(const std::vector<std::string>& lines);

  void SetOutputMode(int mode) { outputMode_ = mode; }
  int OutputMode() const { return outputMode_; }
  // What output mode 4 produced, one expanded line each.
  std::vector<std::string>& Lines() { return lines_; }

  // The line printer's controls.
  void SetMode(int mode);
  void BeginDoc();
  void EndDoc();

  // One template line expanded with the current values.
  std::string ExpandLine(std::string_view templateLine) const;
  const TLayout& Layout() const { return layout_; }
  // How often a section's layout was read from the file.
  int SectionReads() const { return sectionReads_; }

 private:
  struct TValue {
    std::string name;
    std::string text;
  };
  void LoadSection(std::string_view section);
  enum class TBlock { Header, Body, Footer };
  void PrintBlock(std::string_view section, TBlock block);
  void Output(const std::string& line);
  int ReadCount(std::string_view section, const char* key) const;
  const std::string* FindValue(std::string_view name) const;
  std::string FormatItem(std::string_view item) const;

  std::string iniPath_;
  std::vector<TValue> values_;
  TLayout layout_;
  int outputMode_ = kToPrinter;
  std::vector<std::string> lines_;
  int sectionReads_ = 0;
};

// Creates the module's voucher printer for the ini file `iniPath`, freeing
// an earlier one with its values.
TReportPrt& CreateReportPrt(const std::string& iniPath);
// The module's voucher printer; nullptr before CreateReportPrt.
TReportPrt* ReportPrt();
// Frees it (module end).
void FreeReportPrt();

// Fits `text` into `width` GBK columns: a text at least as wide stays
// whole; a narrower one is padded with blanks, after it (left), before it
// (right) or around it (centre: the smaller half before).
enum class TFit { Left, Right, Centre };
std::string FitText(std::string_view text, int width, TFit fit);

}  // namespace lum
