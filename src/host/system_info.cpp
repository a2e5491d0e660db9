/*
 * Loads the single system-information row and then the backup-job flags through the host context's
 * client. Load shows any Error in an error box and returns false instead of throwing. The date
 * getters load only when nothing has loaded yet, while IsInitialised reloads on every call.
 */
#include "host/system_info.h"

#include "host/lumutils.h"
#include "host/message_box.h"
#include "host/request.h"
#include "protocol/error.h"
#include "sqltexts/host_texts.h"

namespace lum {

bool TSystemInfo::Load() {
  try {
    auto reply = SqlQueryOn(ContextClient(context_), SystemInfoQuery());
    TUnpackSection& s = reply->GetSection(0);
    // A missing row is raised as an Error so that it takes the same error-box path as a failed
    // query.
    if (s.Eof()) throw Error("系统信息不存在");
    CompanyName = s.FieldByName("vc_company_name").AsString();
    CompanyCaption = s.FieldByName("vc_company_caption").AsString();
    LastInitDate = static_cast<std::int32_t>(s.FieldByName("l_lastinit_date").AsInteger());
    InitDate = static_cast<std::int32_t>(s.FieldByName("l_init_date").AsInteger());
    ProductId = s.FieldByName("vc_product_id").AsString();
    LiquidateMatch = FirstChar(s.FieldByName("c_liquidate_match").AsString());
    SquareMatch = FirstChar(s.FieldByName("c_square_match").AsString());
    LiquidateFlag = FirstChar(s.FieldByName("c_liquidate_flag").AsString());
    // Set before the backup query, so if that query throws, Loaded stays true with the main fields
    // already updated, and the getters do not read again.
    Loaded = true;
    LoadBackupState();
    Loaded = true;
    return true;
  } catch (const Error& e) {
    ShowErrorBox(e.what());
    return false;
  }
}

void TSystemInfo::LoadBackupState() {
  auto reply = SqlQueryOn(ContextClient(context_), BackupStateQuery());
  TUnpackSection& s = reply->GetSection(0);
  for (; !s.Eof(); s.Next()) {
    // Types are trimmed and the flag is the first character after trimming. Types other than "1"
    // to "4" are skipped, and a type absent from the reply keeps its earlier flag.
    std::string type = Trim(s.FieldByName("c_backup_type").AsString());
    std::string flag = FirstChar(Trim(s.FieldByName("c_backup_flag").AsString()));
    if (type == "1") BackupFlag1 = flag;
    else if (type == "2") BackupFlag2 = flag;
    else if (type == "3") BackupFlag3 = flag;
    else if (type == "4") BackupFlag4 = flag;
  }
}

std::int32_t TSystemInfo::GetLastInitDate() {
  // A failed Load leaves Loaded false so the next call retries; the value returned is whatever is
  // held, 0 before any successful load.
  if (!Loaded) Load();
  return LastInitDate;
}

std::int32_t TSystemInfo::GetInitDate() {
  if (!Loaded) Load();
  return InitDate;
}

bool TSystemInfo::IsInitialised() {
  Load();
  // For example, GetDate 20240229 with InitDate 20240229 gives true; if the reload failed, the
  // comparison uses the previously held InitDate.
  return GetDate() == InitDate;
}

}  // namespace lum
