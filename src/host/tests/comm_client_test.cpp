/*
 * Tests TCommClient against an in-process TestServer whose handler echoes each request's SqlStr.
 * The tests cover a sign-on kept across requests, reply tag and data, timeouts, dropped links,
 * refused sign-on, and walking a server list. Each request is a one-field, one-row pack sent with
 * Put and collected with Get, and FirstValue reads the echoed value back out of the reply.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "host/comm_client.h"
#include "protocol/packet.h"
#include "protocol/socket.h"
#include "test_server.h"

namespace lum {
namespace {

using testing::ReplyRows;
using testing::Seen;
using testing::TestReply;
using testing::TestServer;

// SetRange takes the field count then the row count, here one of each.
std::string Request(const std::string& value) {
  TPack p;
  p.GetSection(0).SetRange(1, 1);
  p.GetSection(0).AddField("SqlStr");
  p.GetSection(0).AddValue(value);
  return std::string(p.Bytes());
}

// Unpacks the client's last reply and returns row 0, column 0, which is the echoed value.
std::string FirstValue(const TCommClient& c) {
  TUnpack u;
  u.Open(c.ReplyData(), c.ReplySize());
  return u.GetSection(0).Value(0, 0).AsString();
}

// Echoes the request's SqlStr back as "echo"; "slow" answers after 1.5 s,
// "drop" closes the connection, "quiet" never answers.
TestReply Echo(const Seen& s) {
  TUnpack u;
  u.Open(s.payload.data(), static_cast<std::int64_t>(s.payload.size()));
  std::string v = u.GetSection(0).FieldByName("SqlStr").AsString();
  TestReply r;
  // The echo column is always filled, so a delayed reply still carries the value, and the flags
  // only change how it is delivered.
  r.payload = ReplyRows({"echo"}, {{v}});
  if (v == "slow") r.delaySeconds = 1.5;
  if (v == "drop") r.drop = true;
  if (v == "quiet") r.silent = true;
  return r;
}

class CommClientTest : public ::testing::Test {
 protected:
  // The server accepts only user 1001 with password demo1001, matching the client's credentials.
  CommClientTest() : server(Echo, {{1001, "demo1001"}}) {
    client.SetServer("127.0.0.1", server.Port());
    client.SetCredentials(1001, "demo1001", 1);
  }
  // Sends one request and then waits up to `wait` seconds for its answer.
  void Call(const std::string& value, std::int32_t wait = 5, std::int32_t tag = 0) {
    std::string req = Request(value);
    client.Put(1, 6900, tag, req.data(), static_cast<std::int32_t>(req.size()), 5);
    client.Get(wait);
  }
  TestServer server;
  TCommClient client;
};

TEST_F(CommClientTest, SignsOnOnceAndEchoesReplyTagStatusAndData) {
  // Tag 6900 is sent with the request and is expected back as ReplyTag.
  Call("a", 5, 6900);
  ASSERT_EQ(client.Status(), 0) << client.ErrorText();
  EXPECT_EQ(client.ReplyTag(), 6900);
  EXPECT_EQ(FirstValue(client), "a");
  Call("b");
  EXPECT_EQ(FirstValue(client), "b");
  // Two requests but one sign-on: the connection is kept between calls.
  EXPECT_EQ(server.SignOns(), 1);
}

TEST_F(CommClientTest, TimeOutGivesMinusOneAndTheLateReplyNeverAnswersTheNextRequest) {
  // A 1-second wait against the server's 1.5-second delay forces the timeout.
  Call("slow", 1);
  EXPECT_EQ(client.Status(), -1);
  EXPECT_STREQ(client.ReplyData(), "等待应答超时");
  Call("next");
  ASSERT_EQ(client.Status(), 0) << client.ErrorText();
  EXPECT_EQ(FirstValue(client), "next");
  // Two sign-ons show the client reconnected after the timeout, so the late answer to "slow"
  // cannot be taken as the answer to "next".
  EXPECT_EQ(server.SignOns(), 2);  // reconnected and signed on again
}

TEST_F(CommClientTest, DroppedConnectionFailsThenReconnects) {
  Call("drop");
  EXPECT_EQ(client.Status(), -1);
  EXPECT_FALSE(std::string(client.ReplyData()).empty());
  Call("again");
  ASSERT_EQ(client.Status(), 0);
  EXPECT_EQ(FirstValue(client), "again");
}

TEST_F(CommClientTest, SignOnRefusedIsACommunicationFailureWithTheReason) {
  // The wrong password makes the sign-on fail.
  client.SetCredentials(1001, "wrong", 1);
  EXPECT_EQ(client.Connect(5), -1);
  EXPECT_NE(client.ErrorText().find("签到失败"), std::string::npos);
  Call("x");
  EXPECT_EQ(client.Status(), -1);
  // The failed sign-on means no request ever reaches the server.
  EXPECT_TRUE(server.Requests().empty());
}

TEST(CommClient, RefusedConnectGivesMinusOne) {
  // Binding port 0 gets a free port from the system; closing it right away leaves a port where
  // connecting is refused.
  FrameListener l;
  l.Listen("127.0.0.1", 0);
  std::uint16_t port = l.Port();
  l.Close();
  TCommClient c;
  c.SetServer("127.0.0.1", port);
  c.SetCredentials(1, "x", 1);
  std::string req = Request("x");
  // This Put is called without a tag argument.
  c.Put(1, 6900, req.data(), static_cast<std::int32_t>(req.size()), 2);
  c.Get(2);
  EXPECT_EQ(c.Status(), -1);
  EXPECT_NE(std::string(c.ReplyData()).find("连接服务器失败"), std::string::npos);
}

// A closed port for the "connection refused" case.
std::uint16_t RefusingPort() {
  FrameListener l;
  l.Listen("127.0.0.1", 0);
  const std::uint16_t port = l.Port();
  l.Close();
  return port;
}

TEST(CommClient, ServerListTakesTheNextOnRefusalAlsoWhenConnectingAgain) {
  auto first = std::make_unique<TestServer>(Echo);
  TestServer second(Echo);
  TCommClient c;
  // List order: a refusing port, then the first live server, then the second.
  c.SetServer("127.0.0.1", RefusingPort());
  c.AddServer("127.0.0.1", first->Port());
  c.AddServer("127.0.0.1", second.Port());
  c.SetCredentials(1, "x", 1);
  const std::string req = Request("drop");
  c.Put(1, 6900, req.data(), static_cast<std::int32_t>(req.size()), 5);
  c.Get(5);  // the first live server took the sign-on, then dropped the link
  EXPECT_EQ(first->SignOns(), 1);
  EXPECT_EQ(c.Status(), -1);

  // Destroying the first server makes the reconnect skip it as well as the refusing port and land
  // on the second.
  first.reset();  // that middleware is gone: the reconnect walks the list again
  const std::string again = Request("again");
  c.Put(1, 6900, again.data(), static_cast<std::int32_t>(again.size()), 5);
  c.Get(5);
  ASSERT_EQ(c.Status(), 0) << c.ErrorText();
  EXPECT_EQ(FirstValue(c), "again");
  // Port reports the server the client is now connected to.
  EXPECT_EQ(c.Port(), second.Port());
}

TEST(CommClient, RefusedSignOnDoesNotTryTheNextServer) {
  TestServer strict(Echo, {{1, "right"}});
  TestServer lenient(Echo);
  TCommClient c;
  c.SetServer("127.0.0.1", strict.Port());
  c.AddServer("127.0.0.1", lenient.Port());
  c.SetCredentials(1, "wrong", 1);
  EXPECT_NE(c.Connect(5), 0);
  EXPECT_NE(c.ErrorText().find("签到失败"), std::string::npos) << c.ErrorText();
  // A refused sign-on ends the attempt: the next server in the list never sees a sign-on.
  EXPECT_EQ(lenient.SignOns(), 0);
}

TEST(CommClient, EveryServerRefusingReportsTheFailure) {
  TCommClient c;
  c.SetServer("127.0.0.1", RefusingPort());
  c.AddServer("127.0.0.1", RefusingPort());
  c.SetCredentials(1, "x", 1);
  // When every server refuses the connection, Connect gives -1 and the text names the connect
  // failure.
  EXPECT_EQ(c.Connect(2), -1);
  EXPECT_NE(c.ErrorText().find("连接服务器失败"), std::string::npos) << c.ErrorText();
}

}  // namespace
}  // namespace lum
