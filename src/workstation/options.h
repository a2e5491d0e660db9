// The workstation's command line:
//   workstation [--server HOST:PORT[,HOST:PORT...]] [--tls-ca FILE] [--operator CODE] [--reset-layout]
//   workstation --tour DIR [--server HOST:PORT[,...]] [--tls-ca FILE] [--operator CODE]
// Several middleware addresses are tried in order at sign-on. With a CA file
// every one of them is reached over TLS and must present a certificate of
// that file's authorities naming the host it is reached by. --reset-layout
// forgets every operator's window places, sizes and project and account
// choices and grid columns before the sign-on.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lum {

struct TServerAddress {
  std::string Host;
  std::uint16_t Port = 0;
};

struct TOptions {
  std::optional<std::vector<TServerAddress>> Server;
  // The CA file (PEM) of the servers' certificates; "" asks for plain TCP.
  std::optional<std::string> TlsCa;
  std::optional<std::int32_t> Operator;
  std::optional<std::string> TourDir;
  bool ResetLayout = false;
};

// "HOST:PORT" with a port of 1..65535 and a host that is not empty; nullopt
// otherwise.
std::optional<TServerAddress> ParseServer(const std::string& text);
// A comma-separated list of "HOST:PORT" (blanks around each allowed), at
// least one; nullopt when any is malformed.
std::optional<std::vector<TServerAddress>> ParseServers(const std::string& text);
// The list as ParseServers reads it back.
std::string FormatServers(const std::vector<TServerAddress>& servers);
// The options of `args` (without the program name). Raises Error naming the
// first unknown option, missing value or malformed value.
TOptions ParseOptions(const std::vector<std::string>& args);

}  // namespace lum
