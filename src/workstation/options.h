// The workstation's command line:
//   workstation [--server HOST:PORT] [--operator CODE]
//   workstation --tour DIR [--server HOST:PORT] [--operator CODE]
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
  std::optional<TServerAddress> Server;
  std::optional<std::int32_t> Operator;
  std::optional<std::string> TourDir;
};

// "HOST:PORT" with a port of 1..65535 and a host that is not empty; nullopt
// otherwise.
std::optional<TServerAddress> ParseServer(const std::string& text);
// The options of `args` (without the program name). Raises Error naming the
// first unknown option, missing value or malformed value.
TOptions ParseOptions(const std::vector<std::string>& args);

}  // namespace lum
