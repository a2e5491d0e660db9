// The system-information object: the one "systeminfo" row (company, the
// current and previous business dates, liquidation settings) and the state
// of the backup jobs. Owned by the host, read by the module through the
// SystemInfo slot of the host context.
#pragma once
#include <cstdint>
#include <string>

namespace lum {

struct THostContext;

class TSystemInfo {
 public:
  // `context` gives the connection; it must outlive the object.
  explicit TSystemInfo(const THostContext& context) : context_(context) {}

  // Reads the system information and then the backup state. True when both
  // were read; otherwise the error is shown in an error box and the fields
  // keep what they held. No "systeminfo" row reads "系统信息不存在".
  bool Load();
  // LastInitDate, read first when not yet loaded.
  std::int32_t GetLastInitDate();
  // InitDate (the current business date), read first when not yet loaded.
  std::int32_t GetInitDate();
  // Re-reads the object and returns true when today (GetDate) equals
  // InitDate.
  bool IsInitialised();

  bool Loaded = false;
  std::string CompanyName;
  std::string CompanyCaption;
  std::int32_t LastInitDate = 0;
  std::int32_t InitDate = 0;
  std::string ProductId;
  std::string LiquidateMatch;
  std::string SquareMatch;
  std::string LiquidateFlag;
  std::string BackupFlag1;
  std::string BackupFlag3;
  std::string BackupFlag4;
  std::string BackupFlag2;

 private:
  void LoadBackupState();
  const THostContext& context_;
};

}  // namespace lum
