/*
 * Runs the mwcall binary through a shell, first against a scripted TestServer and then against a
 * real middleware. The scripted server accepts operator 1001 with password demo1001. It records
 * the first-section field names of each request into `names`, answers function 6309 with status 5
 * and an error, and answers every other function with one row. The tests check which header fields
 * each function receives, the JSON and table output, and the exit codes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <chrono>
#include <string>
#include <thread>
#include <sys/wait.h>

#include "middleware_fixture.h"
#include "protocol/clock.h"
#include "protocol/packet.h"
#include "test_server.h"

namespace lum {
namespace {

using testing::ReplyError;
using testing::ReplyRows;
using testing::Seen;
using testing::TestReply;
using testing::TestServer;

struct Result {
  int code;
  std::string out;
};

// The password is supplied through the environment and stderr is discarded, so only stdout and the
// exit code are checked.
Result RunMwcall(const std::string& args) {
  std::string cmd = std::string("MW_PASSWORD=demo1001 ") + MWCALL_PATH + " " + args + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  int status = pclose(p);
  return {WEXITSTATUS(status), out};
}

TEST(Mwcall, SendsHeaderAndFieldsAndPrintsJsonWithExitCodes) {
  std::vector<std::string> names;
  TestServer server(
      [&](const Seen& s) {
        TUnpack u;
        u.Open(s.payload.data(), static_cast<std::int64_t>(s.payload.size()));
        names.clear();
        for (int i = 0; i < u.GetSection(0).ColCount(); ++i) names.push_back(u.GetSection(0).FieldName(i));
        TestReply r;
        if (s.header.function == 6309) {
          r.status = 5;
          r.payload = ReplyError("拒绝", 9);
        } else {
          r.payload = ReplyRows({"a", "b"}, {{"1", "项目"}});
        }
        return r;
      },
      {{1001, "demo1001"}});
  std::string server_arg = "--server 127.0.0.1:" + std::to_string(server.Port()) + " ";

  // 6900 is a header-less function, so SqlStr is the only field sent.
  Result ok = RunMwcall(server_arg + "--json 6900 \"SqlStr=select 1\"");
  EXPECT_EQ(ok.code, 0);
  EXPECT_EQ(ok.out, "{\"status\":0,\"sections\":[{\"fields\":[\"a\",\"b\"],\"rows\":[[\"1\",\"项目\"]]}]}\n");
  EXPECT_EQ(names, (std::vector<std::string>{"SqlStr"}));

  // The value is split at its first '=', and status 5 gives exit code 1.
  Result biz = RunMwcall(server_arg + "6309 l_project_id=1 vc_remark=a=b");
  EXPECT_EQ(biz.code, 1);
  EXPECT_EQ(names, (std::vector<std::string>{"version", "l_op_code", "vc_op_password", "l_station_no", "l_project_id",
                                             "vc_remark"}));

  RunMwcall(server_arg + "7804 l_x=1");
  EXPECT_EQ(names, (std::vector<std::string>{"version", "l_op_code", "l_x"}));

  // A password on the command line is refused during parsing, and nothing listening on port 1
  // means a failed connection; both exit 2.
  EXPECT_EQ(RunMwcall(server_arg + "6309 vc_op_password=x").code, 2);
  EXPECT_EQ(RunMwcall("--server 127.0.0.1:1 6900 SqlStr=x").code, 2);
}

TEST(Mwcall, QueriesTheSystemInformationOfARealMiddleware) {
  testing::MiddlewareFixture mw;
  std::string sql =
      " set transaction isolation level read uncommitted  SELECT vc_company_name, vc_company_caption, "
      "l_lastinit_date, l_init_date,         vc_product_id, c_liquidate_match, c_square_match, c_liquidate_flag  "
      "       FROM viduzezad2..systeminfo  set transaction isolation level read committed ";
  Result r = RunMwcall("--server 127.0.0.1:" + std::to_string(mw.Port()) + " 6900 \"SqlStr=" + sql + "\"");
  ASSERT_EQ(r.code, 0) << mw.Log();
  EXPECT_NE(r.out.find("l_init_date"), std::string::npos);
  // The table output is tab-separated, and a fresh demo database has today as its init date.
  EXPECT_NE(r.out.find("\t" + std::to_string(TodayInt()) + "\t"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("(1 rows)"), std::string::npos);
  // The request's log line is written once the reply is on its way.
  for (int i = 0; i < 50 && mw.Log().find("fn=6900") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_NE(mw.Log().find("fn=6900"), std::string::npos);
}

}  // namespace
}  // namespace lum
