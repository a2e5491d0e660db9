// The data dictionary against a scripted server: a key whose read failed is
// read again at the next question.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "host/comm_client.h"
#include "host/dictionary.h"
#include "host/host_context.h"
#include "host/message_box.h"
#include "protocol/error.h"
#include "test_server.h"

namespace lum {
namespace {

using testing::ReplyRows;
using testing::Seen;
using testing::TestReply;
using testing::TestServer;

TEST(Dictionary, KeyWhoseReadFailedIsReadAgainAtTheNextQuestion) {
  std::atomic<int> keyReads{0};
  // Requests without "where l_key" get the catalog row. The first keyed read answers -1 with an
  // error, and later keyed reads succeed.
  TestServer server([&](const Seen& s) {
    const std::vector<std::string> fields = {"l_key", "c_value", "vc_caption"};
    if (s.payload.find("where l_key") == std::string::npos)
      return TestReply{0, ReplyRows(fields, {{"1023", "!", "操作员状态"}})};
    if (++keyReads == 1) return TestReply{-1, "数据库忙"};
    return TestReply{0, ReplyRows(fields, {{"1023", "1", "正常"}})};
  });
  TCommClient client;
  client.SetServer("127.0.0.1", server.Port());
  client.SetCredentials(1001, "demo1001", 7);
  THostContext context;
  // Zeroes the whole context before setting only the fields the dictionary needs; CommClient
  // points at the local client.
  std::memset(&context, 0, sizeof context);
  context.ChannelNo = 1;
  context.TaggedChannelNo = 2;
  context.OpCode = 1001;
  context.StationNo = 7;
  context.Version = 1;
  context.CommClient = &client;
  // Records shown messages in place of real boxes so the failure display can be counted.
  TRecordingMessages messages;
  TDictionary dictionary(context);

  EXPECT_THROW(dictionary.GetCaption(1023, "1"), Error);
  EXPECT_EQ(messages.Texts().size(), 1u);  // the failure was shown
  // The failed read leaves KeyLoaded false, so the next GetCaption reads the key again.
  EXPECT_FALSE(dictionary.FindCatalog(1023).KeyLoaded);
  EXPECT_EQ(dictionary.GetCaption(1023, "1"), "正常");
  EXPECT_EQ(dictionary.GetCaption(1023, "1"), "正常");
  // Two reads for three questions: after the successful read, the third answer comes from the
  // cache.
  EXPECT_EQ(keyReads, 2);
}

}  // namespace
}  // namespace lum
