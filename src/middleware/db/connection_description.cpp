#include "connection_description.h"

#include <libpq-fe.h>

#include <memory>

#include "protocol/error.h"

namespace lum::mwdb {
namespace {

constexpr const char* kNoPassword =
    "连接描述不能含密码: 密码只从 PGPASSWORD、~/.pgpass 或服务器的认证方式取得";

constexpr const char* kExpectedForms =
    "--database 只接受 postgresql:连接串 (如 postgresql:host=/run/pg dbname=books) 或 URI "
    "postgresql://… / postgres://…; SQLite 的目录不带 --database 直接给出";

// libpq's parse message with every quoted fragment left out: the fragments
// repeat pieces of the text, which may hold a mistyped secret.
std::string WithoutQuoted(const char* message) {
  std::string out;
  bool quoted = false;
  for (const char* p = message; p && *p; ++p) {
    if (*p == '"') {
      if (!quoted) out += "\"…\"";
      quoted = !quoted;
    } else if (!quoted && *p != '\n') {
      out.push_back(*p);
    }
  }
  return out;
}

}  // namespace

std::string ConnectionDescription::Display() const {
  return backend == Backend::PostgreSQL ? std::string(kPostgresPrefix) + conninfo : directory;
}

ConnectionDescription ParseConnectionDescription(std::string_view text) {
  ConnectionDescription d;
  if (text.empty()) throw Error(std::string("数据库描述为空; ") + kExpectedForms);
  d.backend = Backend::PostgreSQL;
  if (text.starts_with("postgresql://") || text.starts_with("postgres://")) {
    // A URI as a whole: its scheme is part of it.
    d.conninfo = std::string(text);
  } else if (text.starts_with(kPostgresPrefix)) {
    d.conninfo = std::string(text.substr(kPostgresPrefix.size()));
    if (d.conninfo.find_first_not_of(" \t") == std::string::npos)
      throw Error(std::string("postgresql: 之后缺少连接串; ") + kExpectedForms);
  } else {
    // Neither form: never guessed to be a directory, which would put the
    // books on SQLite under a name meant for a server.
    throw Error(std::string("不认识的数据库描述; ") + kExpectedForms);
  }

  char* message = nullptr;
  std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(
      PQconninfoParse(d.conninfo.c_str(), &message), &PQconninfoFree);
  if (!options) {
    std::string why = message ? WithoutQuoted(message) : std::string("内存不足");
    PQfreemem(message);
    throw Error("连接串无法解析: " + why);
  }
  for (const PQconninfoOption* o = options.get(); o->keyword; ++o)
    if (std::string_view(o->keyword) == "password" && o->val) throw Error(kNoPassword);
  return d;
}

ConnectionDescription TakeConnectionDescription(std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--database") continue;
    if (i + 1 >= args.size()) throw Error("--database 缺少参数");
    ConnectionDescription d = ParseConnectionDescription(args[i + 1]);
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    for (const auto& a : args)
      if (a == "--database") throw Error("--database 只能给一次");
    return d;
  }
  if (args.empty() || args.front().starts_with("--")) throw Error("缺少数据库目录或 --database postgresql:连接串");
  ConnectionDescription d;
  d.directory = args.front();
  args.erase(args.begin());
  return d;
}

}  // namespace lum::mwdb
