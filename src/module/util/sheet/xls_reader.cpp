// The .xls loader: the workbook stream of a compound document (opened with
// libgsf), walked record by record. Only the records that carry cell values
// and their formats are read; anything else is skipped.
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "module/util/sheet/sheet_cells.h"
#include "protocol/gbk.h"

namespace lum::sheet {
namespace {

// Record identifiers as they appear in each 4-byte record header. ReadGlobals and ReadSheetRecords
// act only on these, and every other id falls through their default branches or filters.
enum : std::uint16_t {
  kFormula = 0x0006,
  kEof = 0x000A,
  kDateMode = 0x0022,
  kContinue = 0x003C,
  kCodePage = 0x0042,
  kBoundSheet = 0x0085,
  kMulRk = 0x00BD,
  kRString = 0x00D6,
  kXf = 0x00E0,
  kSst = 0x00FC,
  kLabelSst = 0x00FD,
  kNumber = 0x0203,
  kLabel = 0x0204,
  kBoolErr = 0x0205,
  kString = 0x0207,
  kRk = 0x027E,
  kFormat = 0x041E,
  kBof = 0x0809,
};

// ---------------------------------------------------------------- file

template <class T>
struct GObjectRef {
  // Holds one reference and drops it when the holder goes out of scope, so each throw in
  // ReadWorkbookStream releases whatever was opened before it.
  T* p = nullptr;
  ~GObjectRef() {
    if (p) g_object_unref(p);
  }
};

bool SameNameIgnoringCase(const char* a, const char* b) { return a && b && g_ascii_strcasecmp(a, b) == 0; }

// The bytes of the workbook stream ("Workbook", or "Book" in BIFF5 files).
std::string ReadWorkbookStream(const std::string& path) {
  // A function-local static runs its initialiser once, so libgsf is set up on the first call only,
  // even if first calls happen concurrently.
  static const bool initialised = [] {
    gsf_init();
    return true;
  }();
  (void)initialised;
  // A GError is only freed here. Success is judged by the returned pointer, and a null pointer
  // becomes BadFile.
  GError* error = nullptr;
  GObjectRef<GsfInput> input{gsf_input_stdio_new(path.c_str(), &error)};
  if (error) g_error_free(error);
  if (!input.p) throw BadFile{};
  error = nullptr;
  GObjectRef<GsfInfile> ole{gsf_infile_msole_new(input.p, &error)};
  if (error) g_error_free(error);
  if (!ole.p) throw BadFile{};
  GObjectRef<GsfInput> stream;
  // "Workbook" is searched for among all children before "Book" is tried. Names compare without
  // case, so a child named "WORKBOOK" is found on the first pass.
  for (const char* name : {"Workbook", "Book"}) {
    for (int i = 0; i < gsf_infile_num_children(ole.p) && !stream.p; ++i)
      if (SameNameIgnoringCase(gsf_infile_name_by_index(ole.p, i), name))
        stream.p = gsf_infile_child_by_index(ole.p, i);
    if (stream.p) break;
  }
  if (!stream.p) throw BadFile{};
  std::string bytes;
  gsf_off_t size = gsf_input_size(stream.p);
  // A negative size is refused. An empty stream gives an empty string, which ReadGlobals then
  // rejects because no BOF record can be read.
  if (size < 0) throw BadFile{};
  bytes.resize(static_cast<std::size_t>(size));
  // The read is skipped for a zero size, and a failed read throws.
  if (size > 0 && !gsf_input_read(stream.p, static_cast<std::size_t>(size), reinterpret_cast<guint8*>(bytes.data())))
    throw BadFile{};
  return bytes;
}

// ---------------------------------------------------------------- records

// A record's body and the bodies of the CONTINUE records that follow it.
struct Record {
  std::uint16_t id = 0;
  // Views into the bytes handed to RecordStream: first the record's own body, then one view per
  // following CONTINUE record. They are valid only while those bytes live.
  std::vector<std::string_view> parts;
};

// Walks the stream header by header and folds CONTINUE records into the record before them. Any
// header or body that overruns the end throws BadFile.
class RecordStream {
 public:
  explicit RecordStream(std::string_view bytes) : bytes_(bytes) {}
  // A position equal to the size is allowed; the next call to Next then returns false.
  void Seek(std::size_t pos) {
    if (pos > bytes_.size()) throw BadFile{};
    pos_ = pos;
  }
  // False at the end of the stream.
  bool Next(Record& rec) {
    if (pos_ >= bytes_.size()) return false;
    rec.parts.clear();
    rec.id = Header(rec.parts);
    while (pos_ + 4 <= bytes_.size() && PeekId() == kContinue) Header(rec.parts);
    return true;
  }

 private:
  std::uint16_t PeekId() const {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes_[pos_]) |
                                      static_cast<unsigned char>(bytes_[pos_ + 1]) << 8);
  }
  // Both header fields are little-endian. For example, the bytes 09 08 10 00 give id 0x0809 (BOF)
  // with a 16-byte body.
  std::uint16_t Header(std::vector<std::string_view>& parts) {
    if (pos_ + 4 > bytes_.size()) throw BadFile{};
    std::uint16_t id = PeekId();
    std::size_t len = static_cast<unsigned char>(bytes_[pos_ + 2]) | static_cast<unsigned char>(bytes_[pos_ + 3]) << 8;
    if (pos_ + 4 + len > bytes_.size()) throw BadFile{};
    parts.push_back(bytes_.substr(pos_ + 4, len));
    pos_ += 4 + len;
    return id;
  }

  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// Encodes a code point as one to four UTF-8 bytes. The value is not checked, so callers decide
// what they pass.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Reads a record's body across its CONTINUE parts.
class Body {
 public:
  // Keeps a reference to the record's parts, so the Record must outlive the Body. part_ and off_
  // form the cursor, and every read steps over exhausted or empty parts, so a value may straddle a
  // CONTINUE boundary.
  explicit Body(const Record& rec) : parts_(rec.parts) {}

  std::uint8_t U8() {
    SkipEmptyParts();
    // Reading past the last part throws rather than returning zeros.
    if (part_ >= parts_.size()) throw BadFile{};
    return static_cast<std::uint8_t>(parts_[part_][off_++]);
  }
  std::uint16_t U16() { return static_cast<std::uint16_t>(U8() | U8() << 8); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(U16()) | static_cast<std::uint32_t>(U16()) << 16; }
  std::uint64_t U64() { return static_cast<std::uint64_t>(U32()) | static_cast<std::uint64_t>(U32()) << 32; }
  // Eight little-endian bytes are reinterpreted as a double through memcpy.
  double F64() {
    std::uint64_t bits = U64();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  void Skip(std::size_t n) {
    while (n > 0) {
      SkipEmptyParts();
      if (part_ >= parts_.size()) throw BadFile{};
      std::size_t step = std::min(n, parts_[part_].size() - off_);
      off_ += step;
      n -= step;
    }
  }
  bool AtEnd() {
    SkipEmptyParts();
    return part_ >= parts_.size();
  }

  // A BIFF8 string: 16-bit (or 8-bit) count, option flags, characters,
  // rich-text runs and extended data. A CONTINUE inside the characters
  // starts with a new option byte.
  std::string Unicode(bool shortCount = false) {
    // The count is in characters, not bytes; whether each character takes one or two bytes depends
    // on the option flags.
    std::uint32_t count = shortCount ? U8() : U16();
    std::uint8_t flags = U8();
    std::uint16_t runs = (flags & 0x08) ? U16() : 0;
    std::uint32_t ext = (flags & 0x04) ? U32() : 0;
    std::string out;
    bool wide = flags & 0x01;
    std::uint16_t pendingHigh = 0;
    while (count > 0) {
      // A part boundary reached inside the characters starts a new part whose first byte is a
      // fresh option byte. Its bit 0 again picks 8- or 16-bit characters for the rest of the
      // string.
      if (part_ < parts_.size() && off_ >= parts_[part_].size()) {
        ++part_;
        off_ = 0;
        if (part_ >= parts_.size()) throw BadFile{};
        wide = U8() & 0x01;
        continue;
      }
      if (part_ >= parts_.size()) throw BadFile{};
      char32_t c = wide ? U16() : U8();
      --count;
      // A high surrogate is held until the next unit arrives. For example, D83D followed by DE00
      // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is appended as one four-byte
      // character.
      if (c >= 0xD800 && c < 0xDC00) {
        pendingHigh = static_cast<std::uint16_t>(c);
        continue;
      }
      if (c >= 0xDC00 && c < 0xE000 && pendingHigh) c = 0x10000 + ((pendingHigh - 0xD800) << 10) + (c - 0xDC00);
      pendingHigh = 0;
      AppendUtf8(out, c);
    }
    // Each rich-text run takes 4 bytes, and the extended block takes ext bytes. Skipping both
    // leaves the cursor on the next string, which the SST loop relies on.
    Skip(std::size_t(runs) * 4 + ext);
    return out;
  }

  // A BIFF5 string: count and bytes in the workbook's code page.
  std::string Bytes(std::size_t count, int codePage) {
    std::string raw;
    for (std::size_t i = 0; i < count; ++i) raw += static_cast<char>(U8());
    // Code page 936 goes through FromGbk, and 65001 bytes are returned as they are. Any other code
    // page maps each byte to the code point of the same value.
    if (codePage == 936) return FromGbk(raw);
    if (codePage == 65001) return raw;
    std::string out;
    for (unsigned char c : raw) AppendUtf8(out, c);
    return out;
  }

 private:
  void SkipEmptyParts() {
    while (part_ < parts_.size() && off_ >= parts_[part_].size()) {
      ++part_;
      off_ = 0;
    }
  }

  const std::vector<std::string_view>& parts_;
  std::size_t part_ = 0;
  std::size_t off_ = 0;
};

// When bit 1 is set, the upper 30 bits are a signed integer. For example, rk 0x192 gives 402 >> 2
// = 100. Otherwise the upper 30 bits become the top of a double's bit pattern, with the remaining
// bits zero. When bit 0 is set, the value is divided by 100, so 0x193 gives 1.
double RkValue(std::uint32_t rk) {
  double v;
  if (rk & 0x02) {
    v = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
  } else {
    std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&v, &bits, sizeof v);
  }
  return (rk & 0x01) ? v / 100 : v;
}

// ---------------------------------------------------------------- workbook

struct Globals {
  bool biff8 = true;
  bool date1904 = false;
  int codePage = 1252;
  // formats maps a format id to its FORMAT record code. xfFormats lists the format id of each XF
  // record in the order read, so a cell's XF index selects an entry by position.
  std::map<int, std::string> formats;
  std::vector<int> xfFormats;
  std::vector<std::string> sst;
  // Stream offset of the first worksheet's BOF, taken from the BOUNDSHEET records.
  std::optional<std::size_t> firstSheet;

  // An XF index outside the list counts as Plain. A FORMAT record with an id overrides the
  // built-in meaning of that id.
  NumberKind KindOfXf(int xf) const {
    if (xf < 0 || std::size_t(xf) >= xfFormats.size()) return NumberKind::Plain;
    int id = xfFormats[std::size_t(xf)];
    auto it = formats.find(id);
    return it != formats.end() ? KindOfFormatCode(it->second) : KindOfBuiltinFormat(id);
  }

  std::string Text(Body& body) const { return biff8 ? body.Unicode() : body.Bytes(body.U16(), codePage); }
};

void ReadGlobals(RecordStream& stream, Globals& g) {
  Record rec;
  if (!stream.Next(rec) || rec.id != kBof) throw BadFile{};
  {
    Body bof(rec);
    // A version word of 0x0600 or more marks BIFF8 strings. Anything lower uses code-page byte
    // strings.
    g.biff8 = bof.U16() >= 0x0600;
  }
  while (stream.Next(rec) && rec.id != kEof) {
    Body body(rec);
    switch (rec.id) {
      case kDateMode:
        g.date1904 = body.U16() == 1;
        break;
      case kCodePage:
        g.codePage = body.U16();
        break;
      case kFormat: {
        int id = body.U16();
        // BIFF5 format strings carry an 8-bit count, unlike cell labels, which use a 16-bit count.
        g.formats[id] = g.biff8 ? body.Unicode() : body.Bytes(body.U8(), g.codePage);
        break;
      }
      case kXf:
        // The format index is the second 16-bit field of the XF record.
        body.Skip(2);
        g.xfFormats.push_back(body.U16());
        break;
      case kSst: {
        // The total-count field is skipped. The unique count bounds the loop, and the body end
        // also stops it if the record holds fewer strings.
        body.Skip(4);
        std::uint32_t unique = body.U32();
        for (std::uint32_t i = 0; i < unique && !body.AtEnd(); ++i) g.sst.push_back(body.Unicode());
        break;
      }
      case kBoundSheet: {
        // The offset is an absolute position in the workbook stream. The visibility byte is
        // skipped, and only the first entry whose type byte is 0 is kept.
        std::uint32_t offset = body.U32();
        body.U8();
        std::uint8_t type = body.U8();
        if (type == 0 && !g.firstSheet) g.firstSheet = offset;
        break;
      }
      default:
        break;
    }
  }
}

void ReadSheetRecords(RecordStream& stream, const Globals& g, Cells& cells) {
  Record rec;
  if (!stream.Next(rec) || rec.id != kBof) throw BadFile{};
  // Rows and columns are zero-based here and are passed to Put one-based.
  auto number = [&](int row, int col, int xf, double v) {
    Put(cells, row + 1, col + 1, NumberCellText(v, g.KindOfXf(xf), g.date1904));
  };
  // The cell of a formula whose text result follows in a STRING record.
  int pendingRow = 0, pendingColumn = 0;
  while (stream.Next(rec) && rec.id != kEof) {
    Body body(rec);
    // A STRING record carries the text result of the formula just before it. pendingRow holds a
    // one-based row, so 0 means no formula is waiting, and any STRING record clears it.
    if (rec.id == kString) {
      if (pendingRow > 0) Put(cells, pendingRow, pendingColumn, g.Text(body));
      pendingRow = 0;
      continue;
    }
    if (rec.id != kLabelSst && rec.id != kLabel && rec.id != kRString && rec.id != kRk && rec.id != kMulRk &&
        rec.id != kNumber && rec.id != kBoolErr && rec.id != kFormula)
      continue;
    int row = body.U16();
    int col = body.U16();
    // After row and first column, the record holds 6-byte (xf, rk) pairs and ends with a 2-byte
    // last-column word. A 16-bit value read with nothing left behind it must be that word, which
    // ends the loop. For example, an 18-byte body holds two cells.
    if (rec.id == kMulRk) {
      // (xf, rk) pairs up to the last column number at the end of the record.
      while (true) {
        int xf = body.U16();
        if (body.AtEnd()) break;
        std::uint32_t rk = body.U32();
        number(row, col++, xf, RkValue(rk));
      }
      continue;
    }
    int xf = body.U16();
    switch (rec.id) {
      case kLabelSst: {
        // A string index beyond the shared-string table leaves the cell unset.
        std::uint32_t i = body.U32();
        if (i < g.sst.size()) Put(cells, row + 1, col + 1, g.sst[i]);
        break;
      }
      case kLabel:
      case kRString:
        Put(cells, row + 1, col + 1, g.Text(body));
        break;
      case kRk:
        number(row, col, xf, RkValue(body.U32()));
        break;
      case kNumber:
        number(row, col, xf, body.F64());
        break;
      case kBoolErr: {
        std::uint8_t value = body.U8();
        std::uint8_t isError = body.U8();
        // Error values produce no cell.
        if (!isError) Put(cells, row + 1, col + 1, value ? "TRUE" : "FALSE");
        break;
      }
      case kFormula: {
        std::uint8_t result[8];
        for (auto& b : result) b = body.U8();
        // Bytes 6 and 7 both 0xFF mark a result that is not a number. Byte 0 then picks a string
        // (0, completed by the next STRING record) or a boolean (1, value in byte 2). Other kinds
        // set nothing.
        if (result[6] != 0xFF || result[7] != 0xFF) {
          double v;
          std::memcpy(&v, result, sizeof v);
          number(row, col, xf, v);
        } else if (result[0] == 0) {
          pendingRow = row + 1;
          pendingColumn = col + 1;
        } else if (result[0] == 1) {
          Put(cells, row + 1, col + 1, result[2] ? "TRUE" : "FALSE");
        }
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace

Cells LoadXls(const std::string& path) {
  // The bytes stay alive for the whole function because Record views point into them.
  const std::string bytes = ReadWorkbookStream(path);
  RecordStream stream(bytes);
  Globals globals;
  ReadGlobals(stream, globals);
  if (!globals.firstSheet) throw BadFile{};
  // The globals pass stops at the first EOF. The sheet is then read from its BOF offset, and Seek
  // throws if that offset lies beyond the stream.
  stream.Seek(*globals.firstSheet);
  Cells cells;
  ReadSheetRecords(stream, globals, cells);
  return cells;
}

}  // namespace lum::sheet
