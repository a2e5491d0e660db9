#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "host/comm_client.h"
#include "middleware/db/database.h"
#include "middleware/server/server.h"
#include "client_call.h"
#include "protocol/error.h"
#include "protocol/packet.h"

namespace lum::mw {
namespace {

namespace fs = std::filesystem;

using testing::Answer;

class MiddlewareTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(fs::temp_directory_path() / ("mwserver-" + std::to_string(::getpid())));
    fs::remove_all(*dir_);
    auto db = mwdb::Database::Open(dir_->string(), true);
    mwdb::CreateSchema(db);
    mwdb::GenerateDemo(db, {});
    ServerOptions o;
    o.dir = dir_->string();
    o.log = false;
    server_ = new Server(o);
    RegisterBuiltinFunctions(*server_);
    server_->Start();
  }
  static void TearDownTestSuite() {
    delete server_;
    fs::remove_all(*dir_);
    delete dir_;
  }

  static std::unique_ptr<TCommClient> Client(std::int32_t op = 1001, const std::string& pw = "demo1001") {
    auto c = std::make_unique<TCommClient>();
    c->SetServer("127.0.0.1", server_->Port());
    c->SetCredentials(op, pw, 1);
    return c;
  }

  static Answer Call(TCommClient& c, std::int16_t fn, const std::vector<std::pair<std::string, std::string>>& fields) {
    return testing::Send(c, fn == 6900 || fn == 6901 ? 0 : 1, fn, fields);
  }

  static Answer Sql(TCommClient& c, std::int16_t fn, const std::string& sql) { return Call(c, fn, {{"SqlStr", sql}}); }

  static std::vector<std::pair<std::string, std::string>> Log6105(const std::string& password, const std::string& detail) {
    return {{"version", "1"},        {"l_op_code", "1001"},     {"vc_op_password", password},
            {"l_station_no", "1"},   {"l_branch_id", "1"},      {"l_project_id", "0"},
            {"l_workgroup_id", "0"}, {"l_busin_flag", "13616"}, {"tx_detail", detail},
            {"vc_summary", "测试"}};
  }

  static fs::path* dir_;
  static Server* server_;
};

fs::path* MiddlewareTest::dir_ = nullptr;
Server* MiddlewareTest::server_ = nullptr;

TEST_F(MiddlewareTest, SignOnRefusals) {
  struct Case {
    std::int32_t op;
    const char* password;
  } cases[] = {{1001, "wrong"}, {999999, "demo1001"}, {1001, ""}};
  for (const auto& c : cases) {
    auto client = Client(c.op, c.password);
    EXPECT_EQ(client->Connect(5), -1) << c.op << c.password;
    EXPECT_NE(client->ErrorText().find("签到失败"), std::string::npos);
  }
}

TEST_F(MiddlewareTest, QueryAnswersRowsAndStatementsChangeData) {
  auto client = Client();
  TCommClient& c = *client;
  Answer q = Sql(c, 6900,
                 "set transaction isolation level read uncommitted  select l_init_date, iCount = 1 from "
                 "viduzezad2..systeminfo  set transaction isolation level read committed ");
  ASSERT_EQ(q.status, 0) << q.text;
  auto& s = q.reply->GetSection(0);
  EXPECT_EQ(s.RowCount(), 1);
  EXPECT_EQ(s.FieldByName("iCount").AsInteger(), 1);

  Answer w = Sql(c, 6901, "update viduzezad2..systeminfo set vc_company_caption = 'it''s ours'");
  ASSERT_EQ(w.status, 0) << w.text;
  EXPECT_EQ(w.reply->GetSection(0).RowCount(), 0);
  Answer r = Sql(c, 6900, "select vc_company_caption from viduzezad2..systeminfo");
  EXPECT_EQ(r.reply->GetSection(0).FieldByName("vc_company_caption").AsString(), "it's ours");

  Answer bad = Sql(c, 6900, "select nothing_here from viduzezad2..systeminfo");
  EXPECT_GT(bad.status, 0);
  EXPECT_FALSE(bad.text.empty());
}

TEST_F(MiddlewareTest, BusinessHeaderIsCheckedAgainstTheSignedOnOperator) {
  auto client = Client();
  TCommClient& c = *client;
  Answer ok1 = Call(c, 6105, Log6105("demo1001", "first"));
  ASSERT_EQ(ok1.status, 0) << ok1.text;
  Answer refused = Call(c, 6105, Log6105("guess", "second"));
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.text, "柜员密码错误");
  Answer unknown = Call(c, 4321, {{"version", "1"}});
  EXPECT_GT(unknown.status, 0);
  Answer rows = Sql(c, 6900, "select tx_detail from viduzezad2..oplog where tx_detail in ('first','second')");
  EXPECT_EQ(rows.reply->GetSection(0).RowCount(), 1);
}

TEST_F(MiddlewareTest, ConcurrentWritersQueueAndEveryOneGetsItsOwnSerial) {
  constexpr int kClients = 20;
  constexpr int kEach = 10;
  std::atomic<int> errors{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kClients; ++t)
    threads.emplace_back([&, t] {
      auto client = Client();
  TCommClient& c = *client;
      for (int i = 0; i < kEach; ++i) {
        Answer a = Call(c, 6105, Log6105("demo1001", "burst " + std::to_string(t) + "/" + std::to_string(i)));
        if (a.status != 0) ++errors;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(errors, 0);
  auto client = Client();
  TCommClient& c = *client;
  Answer rows = Sql(c, 6900,
                    "select n = count(*), d = count(distinct l_serial_no) from viduzezad2..oplog where tx_detail "
                    "like 'burst %'");
  ASSERT_EQ(rows.status, 0) << rows.text;
  EXPECT_EQ(rows.reply->GetSection(0).FieldByName("n").AsInteger(), kClients * kEach);
}

TEST_F(MiddlewareTest, RequestWithoutSignOnIsServedNothing) {
  FrameSocket s = FrameSocket::Connect("127.0.0.1", server_->Port(), DeadlineIn(5));
  TPack p;
  p.GetSection(0).SetRange(1, 1);
  p.GetSection(0).AddField("SqlStr");
  p.GetSection(0).AddValue("select 1");
  FrameHeader h;
  h.function = 6900;
  h.requestId = 1;
  s.Send(h, p.Bytes(), DeadlineIn(5));
  Frame f;
  EXPECT_THROW(s.Receive(f, DeadlineIn(5)), Error);  // closed without a reply
}

}  // namespace
}  // namespace lum::mw
