// TLS on the middleware's links: the workstation's link (sign-on, a booking
// and a point query inside TLS), the client's verification of the server's
// certificate before its password leaves, the refusals of a plain peer on
// either side, the sign-on deadline during the handshake, and the relay's
// link to a branch counter. Certificates come from scripts/make-tls.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "books_fixture.h"
#include "middleware/counter/counter_server.h"
#include "middleware/db/demo_counter.h"
#include "protocol/account_password.h"
#include "protocol/error.h"
#include "sqltexts/host_texts.h"

namespace lum::mw::testing {
namespace {

using mwdb::Cur;
using Seconds = std::chrono::duration<double>;

// Throw-away certificates, made once per process and removed at its end:
// `good` for localhost and 127.0.0.1, `other` (its own authority) for
// other.example only.
struct Certificates {
  Certificates() {
    fs::remove_all(root);
    const std::string script = LUM_MAKE_TLS;
    EXPECT_EQ(std::system((script + " " + good.string() + " >/dev/null").c_str()), 0);
    EXPECT_EQ(std::system((script + " " + other.string() + " other.example >/dev/null").c_str()), 0);
  }
  ~Certificates() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  const fs::path root = fs::temp_directory_path() / ("tls-test-" + std::to_string(::getpid()));
  const fs::path good = root / "good", other = root / "other";
};
const Certificates& Certs() {
  static const Certificates certs;
  return certs;
}
TlsContext ServerTls(const fs::path& dir) {
  return TlsContext::Server((dir / "server.pem").string(), (dir / "server.key").string());
}
TlsContext ClientTls(const fs::path& dir) { return TlsContext::Client((dir / "ca.pem").string()); }

BooksServer TlsBooks(double signOnSeconds = 10) {
  return BooksServer(mwdb::Backend::SQLite, [&](ServerOptions& o) {
    o.tls = ServerTls(Certs().good);
    o.signOnSeconds = signOnSeconds;
  });
}

// Sign-on, a deposit (6356) and a point query (6900) over TLS: the deposit
// is in the books and the query answers the code asked for.
TEST(Tls, SignOnBookingAndQueryTravelInsideTls) {
  BooksServer b = TlsBooks();
  auto c = b.Client();
  c->SetTls(ClientTls(Certs().good));
  ASSERT_EQ(c->Connect(10), 0) << c->ErrorText();

  const auto [project, account] = FirstOperableLink(b.Db());
  const std::string balance = "select en_current_balance from " + Cur("projectgroup") + " where l_project_id = " +
                              project + " and l_workgroup_id = " + account;
  const double before = b.Real(balance);
  const Answer deposit =
      Call(*c, 6356, {{"l_business_date", "0"}, {"l_project_id", project}, {"vc_contract_id", ""},
                      {"l_workgroup_id", account}, {"l_busin_flag", "20302"}, {"en_occur_balance", "250"},
                      {"l_order", "0"}, {"l_insert_flag", "1"}, {"vc_remark", "测试"}});
  ASSERT_EQ(deposit.status, 0) << deposit.text;
  EXPECT_DOUBLE_EQ(b.Real(balance), before + 250);

  mwdb::Statement code(b.Db(), "select vc_stock_code from " + Cur("stockcodes") + " order by vc_stock_code");
  ASSERT_TRUE(code.Step());
  const Answer q = lum::testing::Send(*c, 0, 6900, {{"SqlStr", StockQuery(code.Text(0))}});
  ASSERT_EQ(q.status, 0) << q.text;
  EXPECT_EQ(q.Get("vc_stock_code"), code.Text(0));
}

// A TLS listener standing in for a server: it presents `tls`'s certificate
// and counts the frames that arrive after a handshake.
class StandInServer {
 public:
  explicit StandInServer(TlsContext tls) : tls_(std::move(tls)) {
    listener_.Listen("127.0.0.1", 0);
    thread_ = std::thread([this] {
      while (!stop_) {
        FrameSocket s = listener_.Accept(DeadlineIn(0.05));
        if (!s.IsOpen()) continue;
        try {
          s.StartTls(tls_, {}, DeadlineIn(5));
          Frame f;
          while (!stop_ && s.Receive(f, DeadlineIn(0.5))) ++frames_;
        } catch (const Error&) {
          // The client gave up on the handshake or the link.
        }
      }
    });
  }
  ~StandInServer() {
    stop_ = true;
    thread_.join();
  }
  std::uint16_t Port() const { return listener_.Port(); }
  int Frames() const { return frames_; }

 private:
  TlsContext tls_;
  FrameListener listener_;
  std::atomic<bool> stop_{false};
  std::atomic<int> frames_{0};
  std::thread thread_;
};

// A server whose certificate the client's authorities did not issue, or
// that names another host, is refused during the handshake: the error names
// the verification, and no frame (the sign-on with its password) arrives.
TEST(Tls, AnUnverifiedServerNeverSeesThePassword) {
  const struct {
    const char* what;
    fs::path serverCerts;
    const char* reason;
  } cases[] = {
      {"another authority's certificate", Certs().good, "unable to get local issuer certificate"},
      {"a certificate for another host", Certs().other, "IP address mismatch"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    StandInServer server(ServerTls(k.serverCerts));
    TCommClient c;
    c.SetServer("127.0.0.1", server.Port());
    c.SetCredentials(1001, "demo1001", 1);
    c.SetTls(ClientTls(Certs().other));
    EXPECT_EQ(c.Connect(5), -1);
    EXPECT_NE(c.ErrorText().find("服务器证书校验失败"), std::string::npos) << c.ErrorText();
    EXPECT_NE(c.ErrorText().find(k.reason), std::string::npos) << c.ErrorText();
    EXPECT_EQ(server.Frames(), 0);
  }
}

// A plain client on a TLS server reads the server's plain refusal; a TLS
// client on a plain server fails at once as a communication error.
TEST(Tls, APlainPeerIsRefusedCleanlyEitherWay) {
  BooksServer tls = TlsBooks();
  auto plainClient = tls.Client();
  EXPECT_EQ(plainClient->Connect(5), -1);
  EXPECT_NE(plainClient->ErrorText().find("服务器要求TLS加密连接, 请在客户端配置CA证书"), std::string::npos)
      << plainClient->ErrorText();

  BooksServer plain;
  auto tlsClient = plain.Client();
  tlsClient->SetTls(ClientTls(Certs().good));
  const auto start = Clock::now();
  EXPECT_EQ(tlsClient->Connect(10), -1);
  EXPECT_LT(Seconds(Clock::now() - start).count(), 2);
  EXPECT_NE(tlsClient->ErrorText().find("连接服务器失败"), std::string::npos) << tlsClient->ErrorText();
}

// A peer that vanished (its connection reset): writing to it over TLS
// raises an error and leaves the process alive, as plain TCP does.
TEST(Tls, WritingToAVanishedPeerIsAnErrorNotASignal) {
  FrameListener listener;
  listener.Listen("127.0.0.1", 0);
  FrameSocket served;
  std::thread accept([&] {
    served = listener.Accept(DeadlineIn(5));
    served.StartTls(ServerTls(Certs().good), {}, DeadlineIn(5));
  });
  FrameSocket client = FrameSocket::Connect("127.0.0.1", listener.Port(), DeadlineIn(5), ClientTls(Certs().good));
  accept.join();
  const linger reset{1, 0};
  ASSERT_EQ(::setsockopt(client.Fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
  client.Close();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the reset arrives
  FrameHeader h;
  h.kind = FrameKind::Reply;
  for (int i = 0; i < 2; ++i) EXPECT_THROW(served.Send(h, std::string(100, 'x'), DeadlineIn(2)), Error);
  served.Close();
}

// A client that connects and sends nothing, or only the first bytes of a
// handshake, is dropped at the sign-on deadline (both at once).
TEST(Tls, AStalledHandshakeIsDroppedAtTheSignOnDeadline) {
  constexpr double kSignOn = 1;
  BooksServer b = TlsBooks(kSignOn);
  // The first bytes of a TLS record of a ClientHello of 512 bytes.
  const std::string partial("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11);
  const auto start = Clock::now();
  FrameSocket silent = FrameSocket::Connect("127.0.0.1", b.Client()->Port(), DeadlineIn(5));
  FrameSocket stalled = FrameSocket::Connect("127.0.0.1", b.Client()->Port(), DeadlineIn(5));
  ASSERT_EQ(::send(stalled.Fd(), partial.data(), partial.size(), MSG_NOSIGNAL), static_cast<ssize_t>(partial.size()));
  for (FrameSocket* s : {&silent, &stalled}) {
    SCOPED_TRACE(s == &silent ? "nothing sent" : "part of a ClientHello");
    char byte = 0;
    EXPECT_THROW(s->ReadExact(&byte, 1, DeadlineIn(kSignOn + 3)), Error) << "the server closes the connection";
    const double seconds = Seconds(Clock::now() - start).count();
    EXPECT_GE(seconds, kSignOn - 0.1);
    EXPECT_LT(seconds, kSignOn + 1);
  }
}

// The relay reaches a counter that serves TLS when the middleware trusts
// the counter's authority: the window's fund line is answered.
TEST(Tls, TheRelayReachesATlsCounter) {
  ::setenv("LUM_COUNTER_KEY", "tls-test-key", 1);
  BooksServer b(mwdb::Backend::SQLite, [](ServerOptions& o) { o.counterTls = ClientTls(Certs().good); });
  counter::CounterServer counter(b.Dir().string(), "tls-test-key");
  counter.Start("127.0.0.1", 0, ServerTls(Certs().good));
  const std::string address = "127.0.0.1:" + std::to_string(counter.Port());
  mwdb::Statement ip(b.Db(), "update " + Cur("departmentinfo") + " set vc_ip = ?");
  ip.Bind(1, address).Run();

  const std::int64_t account = mwdb::CounterDemoAccount(b.Db());
  mwdb::Statement q(b.Db(), "select w.vc_guest_no, w.l_depgroup_id, w.vc_password, w.l_department_no, "
                            "d.vc_department_no from " + Cur("workgroup") + " w, " + Cur("departmentinfo") +
                                " d where d.l_department_no = w.l_department_no and w.l_workgroup_id = ?");
  q.Bind(1, account);
  ASSERT_TRUE(q.Step()) << account;
  const std::string line = "R||405|" + q.Text(4) + "||" + q.Text(0) + "|" + std::to_string(q.Int(1)) + "|" +
                           DecodeAccountPassword(q.Text(2)) + "|1|3|" + std::to_string(q.Int(3)) + "|";
  auto c = b.Client();
  const Answer a = lum::testing::Send(*c, 0, 1007, {{"version", "1"}, {"Address", address}, {"Request", line}});
  ASSERT_EQ(a.status, 0) << a.text;
  EXPECT_EQ(a.Get("Response").rfind("A||Y|", 0), 0u) << a.Get("Response");
  EXPECT_EQ(counter.FramesReceived(), 2) << "the sign-on and the request";
}

}  // namespace
}  // namespace lum::mw::testing
