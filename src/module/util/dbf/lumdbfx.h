// dBASE table access in place: one record in memory at a time, read and
// written through byte-range locks so that several programs can work on the
// same instruction file. No index, filter or memo support.
//
// Field bytes are GBK in the file; every string in this interface is UTF-8.
// Every failure raises lum::Error with a message text and leaves the object
// usable.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lum {

// One column of a table to be made by TLumDBFx::Create.
struct TDbfFieldDef {
  std::string name;  // 1..10 ASCII characters
  char type = 'C';   // 'C', 'N', 'F', 'D' or 'L'
  int length = 1;    // 1..255 bytes
  int decimals = 0;  // digits after the point of a numeric field
};

class TLumDBFx {
 public:
  // A field of the open table, bound to the table's current record.
  class TField {
   public:
    // The field name as stored (at most 11 bytes, up to the first zero).
    const std::string& Name() const { return name_; }
    // The type letter of the descriptor.
    char Type() const { return type_; }
    // The field length in bytes.
    int Length() const { return length_; }
    // The decimal count of the descriptor (byte 17), as stored.
    int Decimals() const { return descriptor_[17]; }

    // The field's bytes of the current record with trailing spaces and NUL
    // bytes removed and leading spaces kept, as UTF-8 (bytes that are not
    // GBK come out as U+FFFD). Raises "文件尚未打开" when the table is
    // closed, and "字段" + name + "是二进制字段(类型" + letter + "),不能按文本读取"
    // for the binary types I, Y, T, B, + and 0, which hold no text.
    std::string AsString() const;
    // AsString as an integer; 0 when the text is not an integer.
    std::int64_t AsInteger() const;
    // AsString as a number. Raises "字段" + name + "的值不是有效的数字" when
    // the text is not a number.
    double AsFloat() const;
    // Writes text into the field of the record buffer (not the file; see
    // Post). The text is encoded to GBK strictly (raises when GBK cannot
    // hold it), cut at the last whole character that fits the field length,
    // and padded with spaces, left-aligned. Numeric fields ('N', 'F') take
    // the text without surrounding blanks right-aligned, and refuse instead
    // of cutting: "字段" + name + "的值不是有效的数字" for text that is not
    // a number (an empty text is allowed), "字段" + name + "的值超出宽度"
    // when it is longer than the field. Binary fields refuse as in AsString.
    // The field counts as set for the next Post.
    void SetAsString(std::string_view text);
    // The field's bytes of the current record as the file holds them (any
    // type, nothing removed or converted).
    std::string_view RawBytes() const { return std::string_view(Bytes(), std::size_t(length_)); }

   private:
    friend class TLumDBFx;
    TField(TLumDBFx& table, const std::uint8_t* descriptor, std::string name, int offset, int index);
    const char* Bytes() const;
    // The bytes without trailing blanks and NUL bytes; raises for binary types.
    std::string_view Text() const;
    void RequireTextType() const;

    TLumDBFx& table_;
    const std::uint8_t* descriptor_;
    std::string name_;
    char type_;
    int length_;
    int offset_;
    int index_;
  };

  // Called again and again while a lock is refused, until the lock is
  // obtained or the lock timeout has passed.
  using LockWaitFn = std::function<void()>;

  static constexpr int kMaxFields = 254;
  static constexpr int kDefaultLockTimeoutMs = 4000;

  TLumDBFx();
  ~TLumDBFx();
  TLumDBFx(const TLumDBFx&) = delete;
  TLumDBFx& operator=(const TLumDBFx&) = delete;

  // Writes a new empty table at path (replacing any file there): header,
  // field descriptors, the header terminator 0x0D and the end mark 0x1A.
  // Either the whole file is written or no file is left behind.
  static void Create(const std::string& path, const std::vector<TDbfFieldDef>& fields);

  // Remembers the file name for Open. Raises "文件已经打开" on an open table.
  void SetFileName(const std::string& name);
  const std::string& FileName() const { return fileName_; }

  // Settings read by the next Open (exclusive, read-only) or by every lock
  // taken from now on (mode, timeout, wait callback, no-lock navigation).
  // Lock modes: 0 table region, 1 table region for the header and one
  // record range per record, 2 the first 4 GiB of the file, 3 no locks.
  void SetExclusive(bool on) { exclusive_ = on; }
  void SetReadOnly(bool on) { readOnly_ = on; }
  void SetLockMode(int mode);
  void SetLockTimeout(int milliseconds) { lockTimeoutMs_ = milliseconds; }
  void SetLockWait(LockWaitFn wait);
  void SetNoLockNavigation(bool on) { noLockNavigation_ = on; }
  int LockMode() const { return lockMode_; }

  // Opens the file and reads its header and field descriptors; positions on
  // record 1 when the table has records. On failure nothing stays attached.
  // Visual FoxPro tables (version 0x30..0x32) have their descriptors up to
  // the 0x0D byte; dBASE 7 tables are refused with file name +
  // "不支持的DBF版本"; so is a record length other than 1 + the sum of the
  // field lengths ("不是有效的DBF文件") and a record count the file is too
  // short to hold ("的记录数超出文件长度").
  void Open();
  // Releases the file and the record buffer and returns to the closed state.
  // Always safe to call.
  void Close();
  bool IsOpen() const { return open_; }

  // The record count of the header as last read.
  std::uint32_t RecordCount() const;
  int FieldCount() const { return fieldCount_; }
  // Field i (0-based) in descriptor order.
  TField& Field(int i);
  // The field whose name equals name without regard to (ASCII) case.
  // Raises file name + "找不到字段" + name.
  TField& FieldByName(std::string_view name);

  // Moves to record 1, then sets Bof.
  void First();
  // Moves to the next record; past the last one sets Eof and leaves a record
  // of spaces.
  void Next();
  // Moves to record n, re-reading the header at the end of the table so that
  // records appended by other programs are seen. Ends an append that was
  // not posted (as First, Next and Close do); fields set in edit state and
  // not posted are forgotten.
  void Go(std::int64_t n);
  std::int64_t RecNo() const { return recNo_; }
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  // True when the current record carries the deletion flag '*'.
  bool Deleted() const;
  // Header bytes 1..3 as last read or written: the last update (year - 1900,
  // month, day).
  std::string LastUpdateBytes() const { return std::string(reinterpret_cast<const char*>(header_) + 1, 3); }

  // Starts editing the current record; in the append state it stays there.
  void Edit();
  // Starts a new record of spaces to be appended by Post.
  void Append();
  // Editing: under the record's lock, re-reads the record from the file and
  // writes back only the fields set (SetAsString) since Edit, so changes
  // that another program made to other fields of the record are kept; the
  // current record then holds the file's bytes with ours.
  // Appending: under the table lock, re-reads the header; when the file is
  // longer than header + count x record length + 1 (another writer in the
  // middle of an append, or a stale count) waits up to the lock timeout for
  // it to settle, then refuses with file name + "的记录数与文件长度不符,不能追加记录";
  // otherwise writes the buffer as a new record after the last one, the end
  // mark and the new record count, and makes it the current record.
  // Both write today's date into the header as the last update.
  // Otherwise does nothing. On any failure the edit or append state stays,
  // so a second Post can write the record.
  void Post();

 private:
  struct LockRange {
    std::int64_t start = 0;
    std::int64_t length = 0;
  };
  class LockGuard;

  void RequireOpen() const;
  int EffectiveLockMode() const;
  bool RangeFor(std::int64_t recNo, LockRange& range) const;
  void Lock(const LockRange& range);
  void Unlock(const LockRange& range);
  void ReadHeader();
  void ReadRecord(std::int64_t n);
  void FillBlank();
  void PostEdit();
  void PostAppend();
  // Writes today's date into header bytes 1..3 unless they hold it already.
  void WriteUpdateDate();
  std::int64_t RecordOffset(std::int64_t n) const;
  [[noreturn]] void Fail(const std::string& what) const;

  std::uint8_t header_[32] = {};
  std::vector<std::uint8_t> descriptors_;
  std::vector<std::unique_ptr<TField>> fields_;
  int fieldCount_ = 0;
  int fd_ = -1;
  std::string fileName_;
  bool exclusive_ = false;
  bool readOnly_ = false;
  bool open_ = false;
  std::int64_t recNo_ = 0;
  bool bof_ = true;
  bool eof_ = true;
  int editState_ = 0;  // 0 browsing, 1 editing, 2 appending
  int lockMode_ = 0;
  int lockTimeoutMs_ = kDefaultLockTimeoutMs;
  std::vector<char> buffer_;
  std::vector<bool> setFields_;  // fields set since Edit
  bool noLockNavigation_ = false;
  bool navigating_ = false;
  bool wholeFileHeld_ = false;
  std::uint32_t headerLength_ = 0;
  std::uint32_t recordLength_ = 0;
  LockWaitFn lockWait_;
};

}  // namespace lum
