/*
 * Tests the request cycle against a scripted local TestServer. The fixture points HostContext at a
 * zeroed context whose client talks to that server, and removes it again on teardown. Script picks
 * each reply from the last value of the request, and Decode reads back the first row of what was
 * sent, so each test can check the field names, the values and the header the server saw. The
 * cases cover CallBusiness, DirectQuery, TFuncBase, TFunc6900 with ExecStatement, and TFunc6355.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/comm_client.h"
#include "module/server/exchange.h"
#include "module/server/func_base.h"
#include "module/server/host_context.h"
#include "protocol/error.h"
#include "test_server.h"

namespace lum {
namespace {

using testing::ReplyError;
using testing::ReplyRows;
using testing::Seen;
using testing::TestReply;
using testing::TestServer;

// Names and values of row 0 of section 0, in column order.
struct Decoded {
  std::vector<std::string> names;
  std::vector<std::string> values;
};

// Only the first row is read, which is all a request carries here.
Decoded Decode(const std::string& payload) {
  TUnpack u;
  u.Open(payload.data(), static_cast<std::int64_t>(payload.size()));
  auto& s = u.GetSection(0);
  Decoded d;
  for (int i = 0; i < s.ColCount(); ++i) {
    d.names.push_back(s.FieldName(i));
    d.values.push_back(s.Value(0, i).AsString());
  }
  return d;
}

// Replies are chosen by the last value of the request: "ok", "biz" (status 3,
// no bracket), "bracket" (status 4, "[E1]..."), "stale" (wrong tag).
TestReply Script(const Seen& s) {
  Decoded d = Decode(s.payload);
  // Matching is by substring, so "select biz" and "update biz" get the same reply as "biz".
  const std::string& last = d.values.back();
  TestReply r;
  if (last.find("biz") != std::string::npos) {
    r.status = 3;
    r.payload = ReplyError("余额不足", 101);
  } else if (last.find("bracket") != std::string::npos) {
    r.status = 4;
    r.payload = ReplyError("[E1]已撤销", 102);
  } else if (last.find("stale") != std::string::npos) {
    // A tag no request uses (the wrappers send 6900 or 6355), so the client keeps discarding this
    // reply until its wait runs out.
    r.tag = 1;
    r.payload = ReplyRows({"x"}, {{"1"}});
  } else {
    // The one row that BusinessRequestCarriesTheHeaderFirst reads back as 77.
    r.payload = ReplyRows({"l_serial_no"}, {{"77"}});
  }
  return r;
}

class RequestCycleTest : public ::testing::Test {
 protected:
  // The server knows the same operator code and password that the client and the context use
  // below.
  RequestCycleTest() : server(Script, {{1001, "demo1001"}}) {
    client.SetServer("127.0.0.1", server.Port());
    client.SetCredentials(1001, "demo1001", 7);
    // Zeroing first leaves every context field that is not set below at 0.
    std::memset(&context, 0, sizeof context);
    context.ChannelNo = 1;
    // Channel 1 is checked for business requests and channel 2 for the tagged TFuncBase exchange.
    context.TaggedChannelNo = 2;
    context.OpCode = 1001;
    SetHostOpPassword(context, "demo1001");
    context.StationNo = 7;
    // Version, OpCode, password and StationNo come back as the header values "1", "1001",
    // "demo1001" and "7".
    context.Version = 1;
    context.CommClient = &client;
    HostContext = &context;
  }
  // Clearing the global keeps later code from reaching this fixture's context after it is
  // destroyed.
  ~RequestCycleTest() override { HostContext = nullptr; }
  // The most recent request the server received.
  Seen Last() { return server.Requests().back(); }

  TestServer server;
  TCommClient client;
  THostContext context;
};

TEST_F(RequestCycleTest, BusinessRequestCarriesTheHeaderFirst) {
  TPack p;
  auto& s = p.GetSection(0);
  // The header fields are declared before the caller's field, and AddHeaderValues fills them from
  // the context, so the later value 12 lines up with l_project_id.
  BeginBusinessRequest(s, 1);
  s.AddField("l_project_id");
  AddHeaderValues(s);
  s.AddValue(12);
  auto reply = CallBusiness(6309, p);
  EXPECT_EQ(reply->GetSection(0).FieldByName("l_serial_no").AsInteger(), 77);
  Seen seen = Last();
  EXPECT_EQ(seen.header.function, 6309);
  EXPECT_EQ(seen.header.channel, 1);
  Decoded d = Decode(seen.payload);
  EXPECT_EQ(d.names, (std::vector<std::string>{"version", "l_op_code", "vc_op_password", "l_station_no", "l_project_id"}));
  EXPECT_EQ(d.values, (std::vector<std::string>{"1", "1001", "demo1001", "7", "12"}));
}

TEST_F(RequestCycleTest, BusinessErrorTextsOfTheDirectExchange) {
  TPack p;
  auto& s = p.GetSection(0);
  BeginBusinessRequest(s, 1);
  s.AddField("vc_remark");
  AddHeaderValues(s);
  s.AddValue("biz");
  try {
    CallBusiness(6309, p);
    FAIL();
  } catch (const Error& e) {
    // CallBusiness appends the error number in brackets; DirectQuery below raises the bare text.
    EXPECT_STREQ(e.what(), "余额不足[101]");
  }
  try {
    DirectQuery("select biz");
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "余额不足");
  }
  // The direct query goes out on channel 0 as function 6900, not on either of the context's
  // channels.
  EXPECT_EQ(Last().header.channel, 0);
  EXPECT_EQ(Last().header.function, 6900);
}

TEST_F(RequestCycleTest, CommunicationFailureRaisesTheConnectionText) {
  // Port 1 after a disconnect makes the next exchange fail to connect, so the connection's own
  // text is raised.
  client.SetServer("127.0.0.1", 1);
  client.Disconnect();
  try {
    DirectQuery("select 1");
    FAIL();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("连接服务器失败"), std::string::npos);
  }
}

// Status 3 is shown as "[3]" before the reply text; a text that already starts with a bracket, as
// in status 4, is kept as it is.
TEST_F(RequestCycleTest, FuncBaseStatusClassesAndErrorTexts) {
  struct Case {
    const char* sql;
    bool ok;
    std::int32_t code;
    const char* text;
  } cases[] = {
      {"select ok", true, 0, ""},
      {"select biz", false, 3, "执行6900错[3]余额不足"},
      {"select bracket", false, 4, "执行6900错[E1]已撤销"},
  };
  for (const auto& c : cases) {
    TFuncBase f;
    auto& s = f.Request->GetSection(0);
    s.SetRange(1, 1);
    s.AddField("SqlStr");
    s.AddValue(c.sql);
    EXPECT_EQ(f.Execute(), c.ok) << c.sql;
    EXPECT_EQ(f.ReturnCode, c.code) << c.sql;
    EXPECT_EQ(f.ErrorText, c.text) << c.sql;
  }
  // Tagged exchanges use FuncNo as the tag and the context's TaggedChannelNo.
  EXPECT_EQ(Last().header.tag, 6900);
  EXPECT_EQ(Last().header.channel, 2);
}

TEST_F(RequestCycleTest, StaleTagsEndAsCommunicationFailureAfterTheTotalWait) {
  TFuncBase f;
  // One second bounds the whole wait, since every reply to "stale" carries tag 1.
  f.ReplyWait = 1;
  auto& s = f.Request->GetSection(0);
  s.SetRange(1, 1);
  s.AddField("SqlStr");
  s.AddValue("stale");
  EXPECT_FALSE(f.Execute());
  EXPECT_EQ(f.ErrorText.rfind("执行6900错", 0), 0u);
  EXPECT_NE(f.ReturnCode, 0);
}

// "select ok" lacks "set rowcount", so the prefix is added; the ExecStatement text already has it
// and goes out unchanged as the second value after version.
TEST_F(RequestCycleTest, Func6900PrefixesSetRowcountUnlessPresent) {
  TFunc6900 q;
  q.SqlText = "select ok";
  ASSERT_TRUE(q.Execute()) << q.ErrorText;
  Decoded d = Decode(Last().payload);
  EXPECT_EQ(d.names, (std::vector<std::string>{"version", "SqlStr"}));
  EXPECT_EQ(d.values, (std::vector<std::string>{"1", "set rowcount 0 select ok"}));

  std::string error;
  EXPECT_TRUE(ExecStatement(" set rowcount 1 update ok", error));
  EXPECT_EQ(Last().header.function, 6901);
  EXPECT_EQ(Decode(Last().payload).values[1], " set rowcount 1 update ok");
  EXPECT_FALSE(ExecStatement("update biz", error));
  // The failing statement reports under function 6901, with the status in brackets.
  EXPECT_EQ(error, "执行6901错[3]余额不足");
}

TEST_F(RequestCycleTest, Func6355ModesAndFields) {
  TFunc6355 f;
  f.Summary = "biz";
  f.Amount = 100;
  f.StockBala = 1234.5;
  // The status comes back for the caller to inspect, and Reply is still opened on the error row.
  EXPECT_EQ(f.Execute(), 3);  // Mode "1": returned, not raised
  EXPECT_EQ(f.Reply->GetSection(0).FieldByName("error_no").AsInteger(), 101);
  Decoded d = Decode(Last().payload);
  ASSERT_EQ(d.names.size(), 16u);
  EXPECT_EQ(d.names[12], "l_amount");
  EXPECT_EQ(d.values[12], "100");
  EXPECT_EQ(d.values[13], "1234.5");
  // ExchangeType 0 is sent as an empty value, not as "0".
  EXPECT_EQ(d.values[10], "");  // no exchange type: empty value
  EXPECT_EQ(Last().header.tag, 6355);

  // Mode '0' turns the same business error into an exception built from error_no and error_info.
  f.Mode = '0';
  try {
    f.Execute();
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "错误号:101\r\n错误信息:余额不足");
  }
}

TEST_F(RequestCycleTest, Func6355CutsTextsToTheirGbkWidthsAndRaisesBuildErrors) {
  TFunc6355 f;
  f.Mode = '2';
  // The summary width is 36, so 4 bytes of 摘要 plus 32 of the 40 x remain.
  f.Summary = "摘要" + std::string(40, 'x');   // 4 + 40 GBK bytes
  // The code width is 16: 6 digits plus five two-byte characters fill it exactly, and 试 is
  // dropped.
  f.StockCode = "600000股票代码测试";          // 6 + 12 GBK bytes
  f.TaNo = std::string(30, '9');
  f.Execute();
  Decoded d = Decode(Last().payload);
  EXPECT_EQ(d.values[15], "摘要" + std::string(32, 'x'));
  EXPECT_EQ(d.values[9], "600000股票代码测");  // 16 bytes: the whole of 测 fits
  EXPECT_EQ(d.values[11], std::string(24, '9'));

  const std::size_t sent = server.Requests().size();
  f.Summary = "emoji 😀";
  // The text cannot be encoded, so the exception comes before anything is sent, and the server's
  // request count stays the same.
  EXPECT_THROW(f.Execute(), Error);  // not -1, whatever the mode
  EXPECT_EQ(server.Requests().size(), sent);
}

}  // namespace
}  // namespace lum
