// mwcall: sends one request to a middleware and prints the reply.
//
//   mwcall [--server HOST:PORT] [--tls-ca FILE] [--operator CODE] [--station N]
//          [--wait S] [--json] [--no-header] FUNCTION [name=value ...]
//
// The password comes from the environment variable MW_PASSWORD, never from
// the command line. Exit code 0 for status 0, 1 for a business error, 2 for
// a communication failure or bad usage.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "host/comm_client.h"
#include "protocol/constants.h"
#include "protocol/error.h"
#include "protocol/json.h"
#include "protocol/packet.h"
#include "protocol/socket.h"

namespace {

// Printed after every parse error; `--help` and `-h` throw an Error with an empty message, so main
// prints only this text for them.
constexpr const char* kUsage =
    "usage: mwcall [--server HOST:PORT] [--tls-ca FILE] [--operator CODE] [--station N]\n"
    "              [--wait SECONDS] [--json] [--no-header] FUNCTION [name=value ...]\n"
    "--tls-ca: connect with TLS, trusting the server certificates that FILE's authorities issued\n"
    "for the host name given in --server.\n"
    "The operator's password is read from the environment variable MW_PASSWORD.\n";

// Defaults used when no option overrides them: loopback on the demo port, the demo operator and
// the default station. `wait` is passed to both Put and Get. `header` decides whether the login
// fields go before the caller's fields.
struct Options {
  std::string server = "127.0.0.1:" + std::to_string(lum::kDemoPort);
  std::string tlsCa;
  std::int32_t opCode = lum::kDemoOperator;
  std::int32_t station = lum::kDefaultStationNo;
  std::int32_t wait = 20;
  bool json = false;
  bool header = true;
  std::int32_t function = 0;
  std::vector<std::pair<std::string, std::string>> fields;
};

// The whole text must be consumed, so "12x" is rejected like "x". Any parse failure becomes a
// lum::Error naming the option, which main reports with exit code 2.
std::int32_t ToInt(const std::string& text, const char* what) {
  try {
    std::size_t used = 0;
    long v = std::stol(text, &used);
    if (used != text.size()) throw std::invalid_argument(text);
    return static_cast<std::int32_t>(v);
  } catch (const std::exception&) {
    throw lum::Error(std::string(what) + " 必须是整数: " + text);
  }
}

// Options must come before FUNCTION. The first argument that does not start with "--" ends the
// option scan and is read as the function number. Each later argument is split at its first '=',
// so "vc_remark=a=b" sends the value "a=b". An empty name or a missing '=' is refused.
Options Parse(int argc, char** argv) {
  Options o;
  int i = 1;
  // Advances the shared index `i` past the flag's argument, so the loop's own `++i` then moves on
  // to the next flag.
  auto value = [&](const char* flag) -> std::string {
    if (i + 1 >= argc) throw lum::Error(std::string(flag) + " 缺少参数");
    return argv[++i];
  };
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--server") o.server = value("--server");
    else if (a == "--tls-ca") o.tlsCa = value("--tls-ca");
    else if (a == "--operator") o.opCode = ToInt(value("--operator"), "--operator");
    else if (a == "--station") o.station = ToInt(value("--station"), "--station");
    else if (a == "--wait") o.wait = ToInt(value("--wait"), "--wait");
    else if (a == "--json") o.json = true;
    else if (a == "--no-header") o.header = false;
    else if (a == "--help" || a == "-h") throw lum::Error("");
    else if (a.rfind("--", 0) == 0) throw lum::Error("未知选项: " + a);
    else break;
  }
  if (i >= argc) throw lum::Error("缺少功能号");
  o.function = ToInt(argv[i++], "FUNCTION");
  for (; i < argc; ++i) {
    std::string a = argv[i];
    auto eq = a.find('=');
    if (eq == std::string::npos || eq == 0) throw lum::Error("参数应为 name=value: " + a);
    std::string name = a.substr(0, eq);
    // Refused so the password can only arrive through MW_PASSWORD, which Run places in the header.
    if (name == "vc_op_password") throw lum::Error("密码不能写在命令行上，请用环境变量 MW_PASSWORD");
    o.fields.emplace_back(name, a.substr(eq + 1));
  }
  return o;
}

// `reply` is null when nothing could be unpacked, which gives {"status":-1,"sections":[]}. Every
// value is written as a quoted string taken from AsString.
void PrintJson(std::int32_t status, lum::TUnpack* reply) {
  std::cout << "{\"status\":" << status << ",\"sections\":[";
  for (int i = 0; reply != nullptr && i < reply->SectionCount(); ++i) {
    auto& s = reply->GetSection(i);
    std::cout << (i ? "," : "") << "{\"fields\":[";
    for (int c = 0; c < s.ColCount(); ++c) std::cout << (c ? "," : "") << lum::JsonQuoted(s.FieldName(c));
    std::cout << "],\"rows\":[";
    for (int r = 0; r < s.RowCount(); ++r) {
      std::cout << (r ? "," : "") << "[";
      for (int c = 0; c < s.ColCount(); ++c) std::cout << (c ? "," : "") << lum::JsonQuoted(s.Value(r, c).AsString());
      std::cout << "]";
    }
    std::cout << "]}";
  }
  std::cout << "]}\n";
}

// Each section prints a line of field names, its rows and an "(N rows)" line, with a blank line
// between sections. Values are written unescaped.
void PrintTable(lum::TUnpack& reply) {
  for (int i = 0; i < reply.SectionCount(); ++i) {
    auto& s = reply.GetSection(i);
    if (i) std::cout << "\n";
    for (int c = 0; c < s.ColCount(); ++c) std::cout << (c ? "\t" : "") << s.FieldName(c);
    std::cout << "\n";
    for (int r = 0; r < s.RowCount(); ++r) {
      for (int c = 0; c < s.ColCount(); ++c) std::cout << (c ? "\t" : "") << s.Value(r, c).AsString();
      std::cout << "\n";
    }
    std::cout << "(" << s.RowCount() << " rows)\n";
  }
}

// The header fields come first, then the command-line fields in their given order. Returns 0 for
// status 0, 1 for status > 0 and 2 when there is no reply.
int Run(const Options& o) {
  const char* pw = std::getenv("MW_PASSWORD");
  std::string password = pw ? pw : "";
  // Functions sent without the version, operator, password and station fields.
  static const std::set<std::int32_t> kNoHeader = {6900, 6901, 6422, 1007, 5175};

  std::vector<std::pair<std::string, std::string>> fields;
  // Function 7804 gets only version and l_op_code.
  if (o.header && kNoHeader.count(o.function) == 0) {
    fields.emplace_back("version", "1");
    fields.emplace_back("l_op_code", std::to_string(o.opCode));
    if (o.function != 7804) {
      fields.emplace_back("vc_op_password", password);
      fields.emplace_back("l_station_no", std::to_string(o.station));
    }
  }
  fields.insert(fields.end(), o.fields.begin(), o.fields.end());
  // Reached with --no-header, or with a header-less function, when no name=value argument was
  // given.
  if (fields.empty()) throw lum::Error("请求至少需要一个字段");

  lum::TPack pack;
  auto& s = pack.GetSection(0);
  // One row with one column per field; all names are added before any values.
  s.SetRange(static_cast<int>(fields.size()), 1);
  for (const auto& f : fields) s.AddField(f.first);
  for (const auto& f : fields) s.AddValue(f.second);

  std::string host;
  std::uint16_t port = 0;
  lum::ParseAddress(o.server, host, port);
  lum::TCommClient client;
  client.SetServer(host, port);
  if (!o.tlsCa.empty()) client.SetTls(lum::TlsContext::Client(o.tlsCa));
  client.SetCredentials(o.opCode, password, o.station);
  bool sql = o.function == 6900 || o.function == 6901;
  // The SQL functions 6900 and 6901 go on channel 0; all others go on kChannelNo.
  client.Put(sql ? 0 : lum::kChannelNo, static_cast<std::int16_t>(o.function), pack.Data(), pack.Length(), o.wait);
  client.Get(o.wait);
  // -1 marks a communication failure, and ReplyData then holds the message text.
  if (client.Status() == -1) {
    std::cerr << client.ReplyData() << "\n";
    if (o.json) PrintJson(-1, nullptr);
    return 2;
  }
  lum::TUnpack reply;
  reply.Open(client.ReplyData(), client.ReplySize());
  if (o.json)
    PrintJson(client.Status(), &reply);
  else
    PrintTable(reply);
  // A business error: error_info from the first section, followed by "[error_no]" when the reply
  // has that field.
  if (client.Status() > 0) {
    auto& r = reply.GetSection(0);
    std::string text = r.FieldByName(std::string("error_info")).AsString();
    try {
      text += "[" + r.FieldByName(std::string("error_no")).AsString() + "]";
    } catch (const lum::Error&) {
      // SQL services answer without an error number.
    }
    std::cerr << text << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

// Parse errors print the usage text; errors thrown while running exit 2 without it.
int main(int argc, char** argv) {
  Options o;
  try {
    o = Parse(argc, argv);
  } catch (const lum::Error& e) {
    if (*e.what()) std::cerr << "mwcall: " << e.what() << "\n";
    std::cerr << kUsage;
    return 2;
  }
  try {
    return Run(o);
  } catch (const lum::Error& e) {
    std::cerr << "mwcall: " << e.what() << "\n";
    return 2;
  }
}
