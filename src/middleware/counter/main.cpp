// counter: the branch trading counter stand-in the middleware relays to.
//
//   counter serve DIR [--listen HOST:PORT] [--tls-cert FILE --tls-key FILE]
//                     [--insecure-plaintext]
//   counter init-demo DIR [--listen HOST:PORT]
//
// DIR is the middleware's database folder; the books are read from it and
// the counter-only movements from DIR/counter_movements.txt. The demo books
// (`middleware init DIR --demo`) already point the departments at the
// counter's default address and mark the demo's 1508 account; init-demo
// writes the counter's own movements file for that account, and with
// --listen other than the default repoints the departments. The relay signs
// on with the key in LUM_COUNTER_KEY. The default address is
// 127.0.0.1:19691. With --tls-cert and --tls-key the counter serves TLS
// with that certificate chain and key (the middleware then needs
// --counter-tls-ca); plain TCP on an address other than loopback needs
// --insecure-plaintext.
#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "middleware/counter/counter_server.h"
#include "protocol/error.h"
#include "protocol/socket.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2 || (args[0] != "serve" && args[0] != "init-demo")) {
    std::cerr << "usage: counter serve DIR [--listen HOST:PORT] [--tls-cert FILE --tls-key FILE] "
                 "[--insecure-plaintext]\n       counter init-demo DIR [--listen HOST:PORT]\n";
    return 2;
  }
  try {
    std::string host = "127.0.0.1";
    std::uint16_t port = 19691;
    std::string tlsCert, tlsKey;
    bool insecurePlaintext = false;
    const bool serve = args[0] == "serve";
    for (std::size_t i = 2; i < args.size(); ++i) {
      if (args[i] == "--listen" && i + 1 < args.size())
        lum::ParseAddress(args[++i], host, port);
      else if (serve && args[i] == "--tls-cert" && i + 1 < args.size())
        tlsCert = args[++i];
      else if (serve && args[i] == "--tls-key" && i + 1 < args.size())
        tlsKey = args[++i];
      else if (serve && args[i] == "--insecure-plaintext")
        insecurePlaintext = true;
      else
        throw lum::Error("未知选项: " + args[i]);
    }
    if (tlsCert.empty() != tlsKey.empty()) throw lum::Error("--tls-cert 与 --tls-key 须同时给出");
    if (args[0] == "init-demo") {
      const std::int64_t account = lum::counter::PrepareDemo(args[1], host + ":" + std::to_string(port));
      std::cout << "counter demo account " << account << std::endl;
      return 0;
    }
    const char* key = std::getenv("LUM_COUNTER_KEY");
    if (key == nullptr || *key == '\0') std::cerr << "counter: LUM_COUNTER_KEY is not set; every sign-on is refused\n";
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    lum::counter::CounterServer server(args[1], key ? key : "");
    server.Start(host, port, tlsCert.empty() ? lum::TlsContext() : lum::TlsContext::Server(tlsCert, tlsKey),
                 insecurePlaintext);
    if (!tlsCert.empty()) std::cerr << "counter: TLS on every connection, certificate " << tlsCert << "\n";
    else if (!lum::IsLoopbackHost(host))
      std::cerr << "counter: WARNING: serving plain TCP on " << host
                << " (--insecure-plaintext): the key and passwords cross the network in clear\n";
    std::cout << "listening on " << host << ":" << server.Port() << std::endl;
    int sig = 0;
    sigwait(&stop, &sig);
    server.Stop();
    return 0;
  } catch (const lum::Error& e) {
    std::cerr << "counter: " << e.what() << "\n";
    return 1;
  }
}
