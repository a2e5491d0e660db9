// The request wrappers: TFuncBase (any function, an error text instead of a
// message box), TFunc6900 (SQL query or statement with "version" and
// "SqlStr"), ExecStatement and TFunc6355.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "protocol/packet.h"

namespace lum {

class TCommClient;

// Sends the tagged request and waits for the reply whose tag is `tag`,
// repeating Get while stale tags arrive, for at most `replyWait` seconds in
// all. Returns the status; raises Error with the connection's text for -1
// and "等待应答超时" when no reply with the tag came in time.
std::int32_t TaggedExchange(TCommClient& client, std::int32_t functionNo, std::int32_t tag, const TPack& request,
                            std::int32_t sendWait, std::int32_t replyWait);

class TFuncBase {
 public:
  TFuncBase();
  virtual ~TFuncBase() = default;
  TFuncBase(const TFuncBase&) = delete;
  TFuncBase& operator=(const TFuncBase&) = delete;

  // Runs the exchange. True on status 0 (ErrorText empty, Reply opened on
  // the answer); false otherwise with ErrorText "执行" + FuncNo + "错" + the
  // reason and ReturnCode -2 (no reply), -1 or the business status. Never
  // raises.
  bool Execute();

  std::string ErrorText;
  std::int32_t ReturnCode = 0;
  std::int32_t FuncNo = 6900;
  std::unique_ptr<TPack> Request;
  std::int32_t SendWait = 20;
  std::int32_t ReplyWait = 60;
  std::unique_ptr<TUnpack> Reply;

 protected:
  // Lets a subclass fill Request just before sending.
  virtual void BuildRequest() {}
};

class TFunc6900 : public TFuncBase {
 public:
  TFunc6900() = default;
  // The SQL text; "set rowcount 0 " is put in front of a text that does not
  // contain "set rowcount".
  std::string SqlText;

 protected:
  void BuildRequest() override;
};

// Runs one statement batch through TFunc6900 with FuncNo 6901. False with
// the wrapper's ErrorText in `error` when it failed.
bool ExecStatement(const std::string& sql, std::string& error);

class TFunc6355 {
 public:
  TFunc6355();
  TFunc6355(const TFunc6355&) = delete;
  TFunc6355& operator=(const TFunc6355&) = delete;

  // Sends the request and returns the status. The texts are cut to their
  // widths in GBK bytes (password 256, holder 255, stock code 16, TA number
  // 24, summary 36). Building the request raises Error in every mode (a
  // text GBK cannot hold). Mode "0" and "1" raise Error on a communication
  // failure; Mode "0" also raises on a business error with "错误号:" +
  // error_no + CR LF + "错误信息:" + error_info. Other modes return the
  // status without raising.
  std::int32_t Execute();

  std::unique_ptr<TPack> Request;
  char Mode = '1';
  std::int32_t SendWait = 60;
  std::int32_t ReplyWait = 120;
  std::unique_ptr<TUnpack> Reply;

  std::int32_t OpCode = 0;
  std::string OpPassword;
  std::int32_t StationNo = 0;
  std::int32_t MenuId = 0;
  std::int32_t ActionIn = 0;
  std::int32_t ProjectId = 0;
  std::int32_t WorkgroupId = 0;
  std::string StockholderId;
  std::string StockCode;
  char32_t ExchangeType = 0;
  std::string TaNo;
  double Amount = 0;
  double StockBala = 0;
  double Profit = 0;
  std::string Summary;
};

}  // namespace lum
