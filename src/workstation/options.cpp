/*
 * Parses the command line and the middleware address lists, and formats such a list back.
 * ParseServers splits the text on commas, trims the blanks around each item and hands it to
 * ParseServer. FormatServers writes the same comma form. ParseOptions uses ParseServers for
 * --server.
 */
#include "workstation/options.h"

#include "protocol/error.h"
#include "protocol/number.h"

namespace lum {

std::optional<TServerAddress> ParseServer(const std::string& text) {
  // rfind takes the last colon, so everything before it is the host; a colon at position 0 means
  // an empty host, which is refused.
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  const std::string port = text.substr(colon + 1);
  // The five-digit limit keeps stoi from overflowing; values such as "0" or "99999" get past it
  // and are refused by the range check below.
  if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos || port.size() > 5)
    return std::nullopt;
  const int number = std::stoi(port);
  if (number < 1 || number > 65535) return std::nullopt;
  return TServerAddress{text.substr(0, colon), static_cast<std::uint16_t>(number)};
}

std::optional<std::vector<TServerAddress>> ParseServers(const std::string& text) {
  std::vector<TServerAddress> servers;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    // Example: " a:1 , b:2" gives the items " a:1 " and " b:2", trimmed to "a:1" and "b:2". An
    // empty item, as the trailing one of "a:1,", trims to "" and fails ParseServer, so the whole
    // list is nullopt.
    std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const auto first = item.find_first_not_of(' ');
    item = first == std::string::npos ? std::string() : item.substr(first, item.find_last_not_of(' ') - first + 1);
    const auto server = ParseServer(item);
    if (!server) return std::nullopt;
    servers.push_back(*server);
    if (comma == std::string::npos) return servers;
    start = comma + 1;
  }
}

std::string FormatServers(const std::vector<TServerAddress>& servers) {
  std::string text;
  for (const TServerAddress& s : servers) {
    if (!text.empty()) text += ',';
    text += s.Host + ":" + std::to_string(s.Port);
  }
  return text;
}

TOptions ParseOptions(const std::vector<std::string>& args) {
  TOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (name == "--reset-layout") {
      options.ResetLayout = true;
      continue;
    }
    // "--reset-layout" takes no value; each of the four names here takes the next argument, and
    // any other name is refused.
    if (name != "--server" && name != "--tls-ca" && name != "--operator" && name != "--tour")
      throw Error("未知的参数：" + name);
    if (i + 1 >= args.size()) throw Error(name + " 缺少取值");
    const std::string& value = args[++i];
    if (name == "--server") {
      options.Server = ParseServers(value);
      if (!options.Server) throw Error("中间件地址应为 主机:端口：" + value);
    } else if (name == "--tls-ca") {
      options.TlsCa = value;
    } else if (name == "--operator") {
      const auto code = ParseInteger(value);
      // A value containing '.' is refused even when ParseInteger reads it, so only whole numbers
      // from 1 to 32767 are accepted.
      if (!code || value.find('.') != std::string::npos || *code < 1 || *code > 32767)
        throw Error("操作员代码应为 1..32767 的整数：" + value);
      options.Operator = static_cast<std::int32_t>(*code);
    } else {
      options.TourDir = value;
    }
  }
  return options;
}

}  // namespace lum
