/*
 * Reads and writes dBASE tables in place through a POSIX descriptor and open-file-description
 * byte-range locks. Open reads the header and field descriptors and makes one TField per
 * descriptor, each bound to its offset in a record buffer of two record lengths: the current
 * record, then a saved copy. Go and ReadRecord fill the current half, SetAsString changes it and
 * marks the field in setFields_, and Post writes an edit or an append back under locks.
 * EffectiveLockMode and RangeFor choose every lock range, and LockGuard holds it for one step.
 * Field access and Post need an open table.
 */
#include "module/util/dbf/lumdbfx.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "protocol/clock.h"
#include "protocol/error.h"
#include "protocol/gbk.h"
#include "protocol/number.h"

namespace lum {
namespace {

// Mode 0 and header locks cover kTableRegion bytes from kLockBase; a record lock in mode 1 sits at
// kLockBase plus the record's file offset.
constexpr std::int64_t kLockBase = 0x40000000;
constexpr std::int64_t kTableRegion = 0xC0000000;
// The length of the mode 2 lock, taken from offset 0.
constexpr std::int64_t kWholeRegion = 0xFFFFFFFF;
// Written after the last record on each append, and by Create.
constexpr char kEndMark = 0x1A;
// Written into header byte 29 by Create.
constexpr std::uint8_t kGbkCodePage = 0x7A;

// Types whose bytes are binary numbers, not text.
bool IsBinaryType(char type) { return std::string_view("IYTB+0").find(type) != std::string_view::npos; }

bool IsVisualFoxPro(std::uint8_t version) { return version >= 0x30 && version <= 0x32; }

// Strips spaces only, not tabs; used on numeric input before it is checked.
std::string Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

// Little-endian, as the header fields are stored.
std::uint32_t Get32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t Get16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}

// Reads up to n bytes at offset; returns how many arrived (short only at the
// end of the file or on an error).
std::size_t ReadAt(int fd, void* dst, std::size_t n, std::int64_t offset) {
  // EINTR is retried; a read of 0 bytes or any other error ends the loop with the count so far.
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd, static_cast<char*>(dst) + got, n - got, offset + std::int64_t(got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += std::size_t(r);
  }
  return got;
}

// Writes all n bytes at offset; false on any error.
bool WriteAt(int fd, const void* src, std::size_t n, std::int64_t offset) {
  // A write of 0 bytes counts as a failure, so the loop cannot spin without progress.
  std::size_t done = 0;
  while (done < n) {
    ssize_t r = ::pwrite(fd, static_cast<const char*>(src) + done, n - done, offset + std::int64_t(done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += std::size_t(r);
  }
  return true;
}

// Bytes outside A..Z pass unchanged, so multibyte names compare byte for byte.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Names of different byte lengths never match.
bool SameNameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// Closes a descriptor when it goes out of scope unless released.
class FdGuard {
 public:
  explicit FdGuard(int fd) : fd_(fd) {}
  ~FdGuard() {
    if (fd_ >= 0) ::close(fd_);
  }
  FdGuard(const FdGuard&) = delete;
  FdGuard& operator=(const FdGuard&) = delete;
  int get() const { return fd_; }
  // After release the destructor leaves the descriptor open, and the caller owns it.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

}  // namespace

// Holds one byte range locked for the duration of a scope.
class TLumDBFx::LockGuard {
 public:
  // The range is computed once and reused in the destructor, so the same range is unlocked even if
  // navigating_ changes meanwhile. In mode 3 nothing is locked or unlocked. If Lock throws,
  // construction fails and no Unlock runs.
  LockGuard(TLumDBFx& table, std::int64_t recNo) : table_(table) {
    held_ = table_.RangeFor(recNo, range_);
    if (held_) table_.Lock(range_);
  }
  ~LockGuard() {
    if (held_) table_.Unlock(range_);
  }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  TLumDBFx& table_;
  LockRange range_;
  bool held_ = false;
};

// ---------------------------------------------------------------- TField

TLumDBFx::TField::TField(TLumDBFx& table, const std::uint8_t* descriptor, std::string name, int offset, int index)
    : table_(table),
      descriptor_(descriptor),
      name_(std::move(name)),
      type_(char(descriptor[11])),
      length_(descriptor[16]),
      offset_(offset),
      index_(index) {}

// Every field access checks that the table is open; offset_ counts from byte 0, which holds the
// deletion flag.
const char* TLumDBFx::TField::Bytes() const {
  table_.RequireOpen();
  return table_.buffer_.data() + offset_;
}

void TLumDBFx::TField::RequireTextType() const {
  if (IsBinaryType(type_)) throw Error("字段" + name_ + "是二进制字段(类型" + std::string(1, type_) + "),不能按文本读取");
}

// Checking open before the type means a closed table reports "文件尚未打开" even for a binary field.
std::string_view TLumDBFx::TField::Text() const {
  const char* p = Bytes();
  RequireTextType();
  std::size_t n = std::size_t(length_);
  while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0')) --n;
  return std::string_view(p, n);
}

std::string TLumDBFx::TField::AsString() const { return FromGbk(Text()); }

// Unlike AsFloat, a text that does not parse gives 0 rather than raising.
std::int64_t TLumDBFx::TField::AsInteger() const { return ParseInteger(Text()).value_or(0); }

double TLumDBFx::TField::AsFloat() const {
  auto v = ParseDouble(Text());
  if (!v) throw Error("字段" + name_ + "的值不是有效的数字");
  return *v;
}

// Every check runs before any byte is changed, so a refused value leaves the buffer and the set
// flags as they were.
void TLumDBFx::TField::SetAsString(std::string_view text) {
  char* p = const_cast<char*>(Bytes());
  RequireTextType();
  bool numeric = type_ == 'N' || type_ == 'F';
  std::string gbk = numeric ? Trimmed(text) : ToGbk(text, name_);
  if (numeric) {
    if (!gbk.empty() && !ParseDouble(gbk)) throw Error("字段" + name_ + "的值不是有效的数字");
    if (gbk.size() > std::size_t(length_)) throw Error("字段" + name_ + "的值超出宽度");
  }
  // Cut after the last whole character that fits: a GBK lead byte
  // (0x81..0xFE) starts a two-byte character.
  std::size_t k = 0;
  while (k < gbk.size()) {
    unsigned char b = static_cast<unsigned char>(gbk[k]);
    std::size_t step = (b >= 0x81 && b <= 0xFE) ? 2 : 1;
    if (k + step > std::size_t(length_)) break;
    k += step;
  }
  std::memset(p, ' ', std::size_t(length_));
  // Numeric text is right-aligned: length 8 and "12.5" give k = 4, copied at p + 4 after four
  // spaces.
  std::memcpy(numeric ? p + (length_ - std::ptrdiff_t(k)) : p, gbk.data(), k);
  table_.setFields_[std::size_t(index_)] = true;
}

// ---------------------------------------------------------------- table

TLumDBFx::TLumDBFx() {
  // The default wait between lock attempts is a 20 ms sleep.
  lockWait_ = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
}

TLumDBFx::~TLumDBFx() { Close(); }

// Messages that begin with "的" read on from the file name.
void TLumDBFx::Fail(const std::string& what) const { throw Error(fileName_ + what); }

void TLumDBFx::RequireOpen() const {
  if (!open_) throw Error("文件尚未打开");
}

void TLumDBFx::SetFileName(const std::string& name) {
  if (open_) throw Error("文件已经打开");
  fileName_ = name;
}

void TLumDBFx::SetLockMode(int mode) {
  if (mode < 0 || mode > 3) throw Error("加锁方式无效(" + std::to_string(mode) + ")");
  lockMode_ = mode;
}

// An empty callback puts the 20 ms sleep back.
void TLumDBFx::SetLockWait(LockWaitFn wait) {
  if (wait)
    lockWait_ = std::move(wait);
  else
    lockWait_ = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
}

// When the whole file is already locked, or during Go with no-lock navigation on, no further locks
// are taken.
int TLumDBFx::EffectiveLockMode() const {
  if (wholeFileHeld_ || navigating_) return 3;
  return lockMode_;
}

// recNo 0 asks for the header (table) range. Example in mode 1 with header length 97 and record
// length 50: record 3 locks 50 bytes from kLockBase + 197.
bool TLumDBFx::RangeFor(std::int64_t recNo, LockRange& range) const {
  switch (EffectiveLockMode()) {
    case 0:
      range = {kLockBase, kTableRegion};
      return true;
    case 1:
      if (recNo == 0)
        range = {kLockBase, kTableRegion};
      else
        range = {kLockBase + RecordOffset(recNo), std::int64_t(recordLength_)};
      return true;
    case 2:
      range = {0, kWholeRegion};
      return true;
    default:
      return false;
  }
}

// A read-only descriptor gets a read lock, since fcntl refuses a write lock on a descriptor not
// opened for writing. OFD locks belong to the open file description, so two tables in one process
// exclude each other like two programs. l_pid must be 0 for them.
void TLumDBFx::Lock(const LockRange& range) {
  struct flock fl {};
  fl.l_type = readOnly_ ? F_RDLCK : F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = range.start;
  fl.l_len = range.length;
  fl.l_pid = 0;
  const auto start = std::chrono::steady_clock::now();
  // Refusals are retried until the timeout, measured from the first try, has passed; with a
  // timeout of 0 the first refusal fails. Any other errno fails at once.
  for (;;) {
    if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) return;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) Fail("加锁失败");
    auto elapsed = std::chrono::steady_clock::now() - start;
    if (elapsed >= std::chrono::milliseconds(lockTimeoutMs_)) Fail("加锁失败");
    lockWait_();
  }
}

// The result is not checked, so an unlock never raises.
void TLumDBFx::Unlock(const LockRange& range) {
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = range.start;
  fl.l_len = range.length;
  fl.l_pid = 0;
  ::fcntl(fd_, F_OFD_SETLK, &fl);
}

// Records count from 1. With header length 97 and record length 50, record 1 starts at byte 97 and
// record 3 at byte 197.
std::int64_t TLumDBFx::RecordOffset(std::int64_t n) const {
  return std::int64_t(headerLength_) + (n - 1) * std::int64_t(recordLength_);
}

// Refreshes only the cached header (count and date); header and record lengths keep the values
// from Open.
void TLumDBFx::ReadHeader() {
  LockGuard lock(*this, 0);
  std::uint8_t h[32];
  if (ReadAt(fd_, h, sizeof h, 0) < sizeof h) Fail("不是有效的DBF文件");
  std::memcpy(header_, h, sizeof h);
}

// Only the current half is blanked; the saved copy is left alone.
void TLumDBFx::FillBlank() { std::memset(buffer_.data(), ' ', recordLength_); }

void TLumDBFx::ReadRecord(std::int64_t n) {
  {
    LockGuard lock(*this, n);
    char* cur = buffer_.data();
    char* saved = cur + recordLength_;
    // The current record is kept in the second half so that a short read can put it back.
    std::memcpy(saved, cur, recordLength_);
    std::size_t got = ReadAt(fd_, cur, recordLength_, RecordOffset(n));
    if (got < recordLength_) {
      // A read of 0 bytes changed nothing, so only a partial read needs restoring.
      if (got > 0) std::memcpy(cur, saved, recordLength_);
      Fail("记录号超出范围(" + std::to_string(n) + ")");
    }
  }
  // The position moves only after a full read.
  recNo_ = n;
}

void TLumDBFx::Open() {
  if (open_) throw Error("文件已经打开");
  // Resets every state field before a fresh start, although the table is not open.
  Close();
  try {
    FdGuard fd(::open(fileName_.c_str(), (readOnly_ ? O_RDONLY : O_RDWR) | O_CLOEXEC));
    if (fd.get() < 0) throw Error("打开文件失败:" + fileName_);
    fd_ = fd.release();
    if (exclusive_) {
      // Length 0 locks from offset 0 to the end of the file however far it grows; wholeFileHeld_
      // then turns every later lock off.
      Lock({0, 0});
      wholeFileHeld_ = true;
    }
    std::int64_t fileSize = 0;
    {
      // Header and file length under one lock: a writer appending by the
      // same protocol has finished both its record and its count.
      LockGuard lock(*this, 0);
      std::uint8_t h[32];
      if (ReadAt(fd_, h, sizeof h, 0) < sizeof h) Fail("不是有效的DBF文件");
      std::memcpy(header_, h, sizeof h);
      struct stat st {};
      if (::fstat(fd_, &st) != 0) Fail("不是有效的DBF文件");
      fileSize = st.st_size;
    }
    if ((header_[0] & 0x07) == 0x04) Fail("不支持的DBF版本");
    headerLength_ = Get16(header_ + 8);
    recordLength_ = Get16(header_ + 10);
    // Example: header length 97 gives (97 - 32) / 32 = 2 descriptors; the byte left over is the
    // 0x0D terminator.
    int count = (int(headerLength_) - 32) / 32;
    if (headerLength_ < 32 || count < 1) Fail("的字段个数无效");
    if (IsVisualFoxPro(header_[0])) {
      // Descriptors up to the 0x0D byte; the 263-byte backlink follows it.
      std::vector<std::uint8_t> area(headerLength_ - 32);
      if (ReadAt(fd_, area.data(), area.size(), 32) < area.size()) Fail("的字段个数错误");
      int found = -1;
      // Descriptors are scanned in 32-byte steps, and the first one starting with 0x0D ends the
      // list.
      for (int i = 0; std::size_t(i) * 32 < area.size() && found < 0; ++i)
        if (area[std::size_t(i) * 32] == 0x0D) found = i;
      if (found < 0) Fail("的字段个数错误");
      count = found;
    }
    if (count < 1 || count > kMaxFields) Fail("的字段个数无效");
    descriptors_.assign(std::size_t(count) * 32, 0);
    if (ReadAt(fd_, descriptors_.data(), descriptors_.size(), 32) < descriptors_.size()) Fail("的字段个数错误");

    std::vector<std::unique_ptr<TField>> fields;
    // Field offsets start at 1 because byte 0 of a record is the deletion flag.
    std::uint32_t offset = 1;
    for (int i = 0; i < count; ++i) {
      const std::uint8_t* d = descriptors_.data() + std::size_t(i) * 32;
      std::size_t len = 0;
      while (len < 11 && d[len] != 0) ++len;
      std::string name = FromGbk(std::string_view(reinterpret_cast<const char*>(d), len));
      fields.push_back(std::unique_ptr<TField>(new TField(*this, d, std::move(name), int(offset), i)));
      offset += d[16];
    }
    // Example: fields of 10 and 8 bytes need a record length of 19.
    if (recordLength_ != offset) Fail("不是有效的DBF文件");
    // The product is formed in 64 bits, so a large count cannot wrap before the comparison.
    if (std::int64_t(headerLength_) + std::int64_t(Get32(header_ + 4)) * recordLength_ > fileSize)
      Fail("的记录数超出文件长度");

    // Two record lengths: the current record and the copy ReadRecord saves.
    buffer_.assign(std::size_t(recordLength_) * 2, ' ');
    setFields_.assign(std::size_t(count), false);
    fields_ = std::move(fields);
    fieldCount_ = count;
    open_ = true;
    if (RecordCount() > 0) Go(1);
  } catch (...) {
    // The descriptor already belongs to fd_, so Close is what releases it on every failure path.
    Close();
    throw;
  }
}

void TLumDBFx::Close() {
  // Closing the descriptor also drops every lock held through it, the whole-file lock included.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  wholeFileHeld_ = false;
  buffer_.clear();
  buffer_.shrink_to_fit();
  fieldCount_ = 0;
  recNo_ = 0;
  bof_ = true;
  eof_ = true;
  editState_ = 0;
  open_ = false;
}

// The count as last cached; Go and PostAppend refresh it.
std::uint32_t TLumDBFx::RecordCount() const {
  RequireOpen();
  return Get32(header_ + 4);
}

TLumDBFx::TField& TLumDBFx::Field(int i) {
  RequireOpen();
  if (i < 0 || i >= fieldCount_) Fail("找不到字段" + std::to_string(i));
  return *fields_[std::size_t(i)];
}

TLumDBFx::TField& TLumDBFx::FieldByName(std::string_view name) {
  RequireOpen();
  // A linear scan; the first name that matches wins.
  for (auto& f : fields_)
    if (SameNameNoCase(f->Name(), name)) return *f;
  Fail("找不到字段" + std::string(name));
}

// Go(1) clears Bof when record 1 exists, so it is set again afterwards.
void TLumDBFx::First() {
  Go(1);
  bof_ = true;
}

void TLumDBFx::Next() {
  RequireOpen();
  Go(recNo_ + 1);
}

// At the end of the table the record is all spaces, so it reads as not deleted.
bool TLumDBFx::Deleted() const {
  RequireOpen();
  return buffer_[0] == '*';
}

void TLumDBFx::Go(std::int64_t n) {
  RequireOpen();
  // An append that was not posted is dropped, and set flags are cleared in every state.
  if (editState_ == 2) editState_ = 0;
  setFields_.assign(setFields_.size(), false);
  // Restores the previous flag on every exit, a throw included, so nested navigation keeps the
  // outer value.
  struct NavigationScope {
    TLumDBFx& t;
    bool before;
    explicit NavigationScope(TLumDBFx& table) : t(table), before(table.navigating_) {
      t.navigating_ = t.noLockNavigation_;
    }
    ~NavigationScope() { t.navigating_ = before; }
  } scope(*this);

  // An empty or ended table may have grown since the header was last read.
  if (RecordCount() < 1 || eof_) ReadHeader();
  if (n < 1) {
    bof_ = true;
    if (RecordCount() > 0) {
      ReadRecord(1);
      eof_ = false;
    } else {
      eof_ = true;
      FillBlank();
      recNo_ = 0;
    }
    return;
  }
  // The header is re-read only when n lies beyond the cached count.
  if (n > std::int64_t(RecordCount())) ReadHeader();
  if (n <= std::int64_t(RecordCount())) {
    bof_ = false;
    eof_ = false;
    ReadRecord(n);
    return;
  }
  // Past the end recNo_ still becomes n: with 5 records, Go(6) leaves recNo_ 6 and Eof, and Next
  // then tries 7.
  eof_ = true;
  if (RecordCount() == 0) bof_ = true;
  FillBlank();
  recNo_ = n;
}

void TLumDBFx::Edit() {
  RequireOpen();
  // Edit from browsing starts a fresh set of flags; calling it again while editing keeps the
  // fields already set.
  if (editState_ == 0) setFields_.assign(setFields_.size(), false);
  if (editState_ != 2) editState_ = 1;
}

// recNo_ stays where it was until PostAppend gives the new record its number.
void TLumDBFx::Append() {
  RequireOpen();
  FillBlank();
  editState_ = 2;
}

void TLumDBFx::Post() {
  RequireOpen();
  if (editState_ == 1)
    PostEdit();
  else if (editState_ == 2)
    PostAppend();
  // Reached only after a successful write; on a throw the state stays for a second Post.
  editState_ = 0;
}

void TLumDBFx::WriteUpdateDate() {
  std::int32_t today = TodayInt();
  std::uint8_t date[3] = {std::uint8_t(today / 10000 - 1900), std::uint8_t(today / 100 % 100),
                          std::uint8_t(today % 100)};
  // Already today's date: the header write is skipped.
  if (std::memcmp(header_ + 1, date, sizeof date) == 0) return;
  if (!WriteAt(fd_, date, sizeof date, 1)) Fail("写入失败");
  std::memcpy(header_ + 1, date, sizeof date);
}

void TLumDBFx::PostEdit() {
  // Only a record that exists by the cached count can be edited.
  if (recNo_ < 1 || recNo_ > std::int64_t(RecordCount())) Fail("记录号超出范围(" + std::to_string(recNo_) + ")");
  LockGuard lock(*this, recNo_);
  std::vector<char> record(recordLength_);
  if (ReadAt(fd_, record.data(), recordLength_, RecordOffset(recNo_)) < recordLength_)
    Fail("记录号超出范围(" + std::to_string(recNo_) + ")");
  // Each set field is written on its own at its own offset, and the same bytes are merged into the
  // fresh copy of the record.
  for (const auto& f : fields_) {
    if (!setFields_[std::size_t(f->index_)]) continue;
    const std::size_t at = std::size_t(f->offset_), n = std::size_t(f->length_);
    if (!WriteAt(fd_, buffer_.data() + at, n, RecordOffset(recNo_) + std::int64_t(at))) Fail("写入失败");
    std::memcpy(record.data() + at, buffer_.data() + at, n);
  }
  WriteUpdateDate();
  // The buffer now holds the file's record with our fields written in.
  std::memcpy(buffer_.data(), record.data(), recordLength_);
  setFields_.assign(setFields_.size(), false);
}

void TLumDBFx::PostAppend() {
  std::int64_t n = 0;
  {
    LockGuard lock(*this, 0);
    const auto start = std::chrono::steady_clock::now();
    std::uint8_t h[32];
    std::uint32_t count = 0;
    // Example with header length 97, record length 50 and count 3: end is 247, and a file size of
    // 247 or 248 (with the end mark) is accepted. A size of 298 means another writer's record is
    // there but its count is not yet, so the loop waits.
    for (;;) {
      if (ReadAt(fd_, h, sizeof h, 0) < sizeof h) Fail("不是有效的DBF文件");
      count = Get32(h + 4);
      struct stat st {};
      if (::fstat(fd_, &st) != 0) Fail("写入失败");
      const std::int64_t end = std::int64_t(headerLength_) + std::int64_t(count) * recordLength_;
      if (st.st_size >= end && st.st_size <= end + 1) break;
      if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(lockTimeoutMs_))
        Fail("的记录数与文件长度不符,不能追加记录");
      lockWait_();
    }
    // One more record would not fit in the 32-bit count.
    if (count == UINT32_MAX) Fail("记录号超出范围(" + std::to_string(std::uint64_t(count) + 1) + ")");
    n = std::int64_t(count) + 1;
    std::vector<char> out(buffer_.begin(), buffer_.begin() + recordLength_);
    out.push_back(kEndMark);
    // The record and end mark go out before the count, so a reader that sees the new count finds
    // the record already written.
    if (!WriteAt(fd_, out.data(), out.size(), RecordOffset(n))) Fail("写入失败");
    Put32(h + 4, count + 1);
    if (!WriteAt(fd_, h + 4, 4, 4)) Fail("写入失败");
    // The cached header takes the re-read bytes with the new count.
    std::memcpy(header_, h, sizeof h);
    WriteUpdateDate();
  }
  // The appended buffer stays as the current record under its new number.
  recNo_ = n;
  bof_ = false;
  eof_ = false;
}

// ---------------------------------------------------------------- Create

void TLumDBFx::Create(const std::string& path, const std::vector<TDbfFieldDef>& fields) {
  if (fields.empty() || fields.size() > std::size_t(kMaxFields)) throw Error(path + "的字段个数无效");
  // Starts at 1 for the deletion flag byte.
  std::uint32_t recordLength = 1;
  // Header, descriptors, the 0x0D terminator and the 0x1A end mark.
  std::vector<std::uint8_t> data(32 + 32 * fields.size() + 2, 0);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const TDbfFieldDef& f = fields[i];
    static constexpr std::string_view kTypes = "CNFDL";
    // At most 10 bytes, so a zero byte always ends the name inside its 11-byte area.
    bool nameOk = !f.name.empty() && f.name.size() <= 10 && IsAscii(f.name) &&
                  f.name.find('\0') == std::string::npos;
    if (!nameOk || kTypes.find(f.type) == std::string_view::npos || f.length < 1 || f.length > 255 ||
        f.decimals < 0 || f.decimals > 255)
      throw Error(path + "的字段定义无效:" + f.name);
    std::uint8_t* d = data.data() + 32 + 32 * i;
    std::memcpy(d, f.name.data(), f.name.size());
    d[11] = std::uint8_t(f.type);
    // Bytes 12..15 of the descriptor take the field's offset in the record.
    Put32(d + 12, recordLength);
    d[16] = std::uint8_t(f.length);
    d[17] = std::uint8_t(f.decimals);
    recordLength += std::uint32_t(f.length);
  }
  if (recordLength > 0xFFFF) throw Error(path + "的记录长度超过65535字节");
  std::int32_t today = TodayInt();
  data[0] = 0x03;
  data[29] = kGbkCodePage;
  data[1] = std::uint8_t(today / 10000 - 1900);
  data[2] = std::uint8_t(today / 100 % 100);
  data[3] = std::uint8_t(today % 100);
  // Example with 2 fields: 97, counting the 0x0D byte but not the end mark after it.
  Put16(data.data() + 8, std::uint16_t(32 + 32 * fields.size() + 1));
  Put16(data.data() + 10, std::uint16_t(recordLength));
  data[data.size() - 2] = 0x0D;
  data[data.size() - 1] = std::uint8_t(kEndMark);

  // Written in full or removed: a half-written table is never left behind.
  struct Removal {
    const std::string& p;
    bool keep = false;
    ~Removal() {
      if (!keep) ::unlink(p.c_str());
    }
  };
  FdGuard fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) throw Error("打开文件失败:" + path);
  Removal removal{path};
  if (!WriteAt(fd.get(), data.data(), data.size(), 0)) throw Error(path + "写入失败");
  if (::close(fd.release()) != 0) throw Error(path + "写入失败");
  removal.keep = true;
}

}  // namespace lum
