// middleware: the stand-in middleware server.
//
//   middleware init BOOKS (--demo | --scale N) [--seed S] [--demo-password P]
//   middleware serve BOOKS [--listen HOST:PORT] [limits]   (serve --help lists them)
//   middleware init-day BOOKS [--date YYYYMMDD] [--force] [--no-backup | --backup-dir DIR]
//   middleware check BOOKS [--date YYYYMMDD]
//   middleware query BOOKS TEXT
//   middleware backup BOOKS DEST [--type 1|2|4]
//   middleware restore SRC BOOKS [--replace]
//
// BOOKS is a directory (SQLite) or `--database postgresql:CONNINFO` (a libpq
// connection string without a password) or `--database postgresql://URI`
// (also postgres://); --database takes nothing else.
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "middleware/db/backup.h"
#include "middleware/db/connection_description.h"
#include "middleware/db/database.h"
#include "middleware/db/schema.h"
#include "middleware/server/functions/books_check_levels.h"
#include "middleware/server/functions/business_functions.h"
#include "middleware/server/server.h"
#include "middleware/tsql/session.h"
#include "protocol/clock.h"
#include "protocol/constants.h"
#include "protocol/error.h"
#include "protocol/number.h"
#include "protocol/socket.h"

namespace {

// Printed on stderr with exit status 2 when the command is missing or unknown.
constexpr const char* kUsage =
    "usage: middleware init BOOKS (--demo | --scale N) [--seed S] [--demo-password P]\n"
    "       middleware serve BOOKS [--listen HOST:PORT] [limits; see serve --help]\n"
    "       middleware init-day BOOKS [--date YYYYMMDD] [--force] [--no-backup | --backup-dir DIR]\n"
    "       middleware check BOOKS [--date YYYYMMDD]\n"
    "       middleware query BOOKS TEXT   (a T-SQL text of the administrator's, run on the books directly)\n"
    "       middleware backup BOOKS DEST [--type 1|2|4]   (an online copy; 1 daily, 2 before the close,\n"
    "                                                   4 off site)\n"
    "       middleware restore SRC BOOKS [--replace]   (then checks the restored books)\n"
    "BOOKS: a directory (SQLite), or --database postgresql:CONNINFO (a libpq connection string)\n"
    "       or --database postgresql://URI (or postgres://URI); --database takes nothing else;\n"
    "       the password only through PGPASSWORD, ~/.pgpass or the server's authentication\n";

// Whole numbers only. A '.' refuses the text whatever ParseInteger made of it, and the message
// names the option `what`.
std::int64_t Number(const std::string& text, const char* what) {
  auto v = lum::ParseInteger(text);
  if (!v || text.find('.') != std::string::npos) throw lum::Error(std::string(what) + " 必须是整数: " + text);
  return *v;
}

// --demo sets scale 0 and --scale N sets N, so the last of them given wins. The books are opened,
// given the schema and filled only after every option has parsed.
int Init(const lum::mwdb::ConnectionDescription& where, const std::vector<std::string>& args) {
  lum::mwdb::DemoOptions options;
  bool chosen = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Advances `i` past the value, so the loop does not read it as an option; an option given last
    // throws.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw lum::Error(args[i] + " 缺少参数");
      return args[++i];
    };
    if (args[i] == "--demo") {
      options.scale = 0;
      chosen = true;
    } else if (args[i] == "--scale") {
      options.scale = static_cast<int>(Number(value(), "--scale"));
      // --scale 0 or below is refused; only --demo yields scale 0.
      if (options.scale < 1) throw lum::Error("--scale 必须大于 0");
      chosen = true;
    } else if (args[i] == "--seed") {
      // The signed value is converted to unsigned, so --seed -1 becomes the largest uint64.
      options.seed = static_cast<std::uint64_t>(Number(value(), "--seed"));
    } else if (args[i] == "--demo-password") {
      options.demoPassword = value();
    } else {
      throw lum::Error("未知选项: " + args[i]);
    }
  }
  // Seed and password alone are not enough; one of the two modes must be chosen.
  if (!chosen) throw lum::Error("init 需要 --demo 或 --scale N");
  auto db = lum::mwdb::Database::Open(where, true);
  lum::mwdb::CreateSchema(db);
  lum::mwdb::GenerateDemo(db, options);
  std::cout << "initialised " << where.Display() << "\n";
  return 0;
}

// The --date of check; `date` keeps its value without one.
void TakeDate(const std::vector<std::string>& args, std::int32_t& date) {
  // Every argument must belong to a "--date VALUE" pair. A later --date overrides an earlier one,
  // and a trailing bare --date is refused as an unknown option.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--date" && i + 1 < args.size())
      date = static_cast<std::int32_t>(Number(args[++i], "--date"));
    else
      throw lum::Error("未知选项: " + args[i]);
  }
}

std::int32_t BusinessDate(lum::mwdb::Database& db) {
  // l_init_date as QueryInt returns it from systeminfo; when it yields nothing, the command fails.
  auto date = lum::mwdb::QueryInt(db.Handle(), "select l_init_date from " + lum::mwdb::Cur("systeminfo"));
  if (!date) throw lum::Error("系统信息不存在");
  return static_cast<std::int32_t>(*date);
}

// Where init-day puts the backup of the day it closes: DIR (made when
// missing), by default the directory "backups" inside the SQLite books'
// directory; PostgreSQL books have no default.
std::string CloseBackupFile(const lum::mwdb::ConnectionDescription& where, std::string dir, std::int32_t closing) {
  const bool sqlite = where.backend == lum::mwdb::Backend::SQLite;
  // With no --backup-dir, only SQLite books have a place: their own directory's "backups".
  if (dir.empty()) {
    if (!sqlite) throw lum::Error("PostgreSQL 帐套的日终备份需要 --backup-dir DIR (或 --no-backup)");
    dir = (std::filesystem::path(where.directory) / "backups").string();
  }
  std::error_code ec;
  // create_directories succeeds when the directory already exists; `ec` is set only on a real
  // failure, such as a file in the way.
  std::filesystem::create_directories(dir, ec);
  if (ec) throw lum::Error("无法建立备份目录 " + dir + ": " + ec.message());
  // Named by the closing date and the backend: closing N gives lumwin-N-close.db for SQLite and
  // lumwin-N-close.dump for PostgreSQL.
  return (std::filesystem::path(dir) / ("lumwin-" + std::to_string(closing) + "-close" + (sqlite ? ".db" : ".dump")))
      .string();
}

// The daily close into --date (default today). When it moves the business
// date it first checks the books of the day it closes, printing every
// breach on stderr, and refuses to close on a breach unless --force; then,
// unless --no-backup, it takes a backup of type 2 and refuses to close when
// that fails; then it closes (lum::mwdb::InitDay).
int InitDay(const lum::mwdb::ConnectionDescription& where, const std::vector<std::string>& args) {
  // Without --date, the target is today from lum::TodayInt.
  std::int32_t date = lum::TodayInt();
  bool force = false, backup = true;
  std::string backupDir;
  for (std::size_t i = 0; i < args.size(); ++i) {
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw lum::Error(args[i] + " 缺少参数");
      return args[++i];
    };
    if (args[i] == "--date")
      date = static_cast<std::int32_t>(Number(value(), "--date"));
    else if (args[i] == "--force")
      force = true;
    else if (args[i] == "--no-backup")
      backup = false;
    else if (args[i] == "--backup-dir")
      backupDir = value();
    else
      throw lum::Error("未知选项: " + args[i]);
  }
  // Conflicting options are refused before the books are opened.
  if (!backup && !backupDir.empty()) throw lum::Error("--no-backup 与 --backup-dir 不能同时给出");
  // The date is validated before opening too, so a bad --date leaves the books untouched.
  if (!lum::IsRealDateInt(date)) throw lum::Error("初始化日期[" + std::to_string(date) + "]不是有效日期");
  auto db = lum::mwdb::Database::Open(where);
  // Run before the business date is read, as in Check and Query.
  lum::mwdb::AddMissingColumns(db.Handle());
  const std::int32_t closing = BusinessDate(db);
  // Checks and backup happen only when the date moves forward. A date equal to or before the
  // business date goes straight to lum::mwdb::InitDay.
  if (date > closing) {
    // Every breach is printed before the decision, so a forced close still lists each one.
    const auto breaches = lum::mw::CheckAllBooks(db.Handle(), closing);
    for (const auto& line : breaches)
      std::cerr << "middleware: init-day: books of " << closing << ": " << line << "\n";
    if (!breaches.empty() && !force)
      throw lum::Error("init-day: " + std::to_string(closing) + " 的帐务检查发现 " + std::to_string(breaches.size()) +
                       " 处问题, 日终未执行 (处理后重做, 或用 --force 强制日终)");
    if (!breaches.empty())
      std::cerr << "middleware: init-day: --force: closing " << closing << " with " << breaches.size()
                << " breach(es)\n";
    // Also reached under --force, so a forced close still takes its backup.
    if (backup) {
      const std::string file = CloseBackupFile(where, backupDir, closing);
      lum::mwdb::BackupBooks(where, file, lum::mwdb::BackupType::BeforeClose);
      std::cout << "backup before the close: " << file << "\n";
    }
  }
  lum::mwdb::InitDay(db, date);
  std::cout << "business day " << date << "\n";
  return 0;
}

// Prints the breaches of the books of `date`, one line each on stdout (or
// that there is none), and returns 1 when there is any.
int PrintBreaches(lum::mwdb::Database& db, std::int32_t date) {
  // Returns 1 on breaches, the same status main returns for an error.
  const auto breaches = lum::mw::CheckAllBooks(db.Handle(), date);
  for (const auto& line : breaches) std::cout << line << "\n";
  if (breaches.empty()) std::cout << "books of " << date << ": no breach\n";
  return breaches.empty() ? 0 : 1;
}

// backup BOOKS DEST [--type N]: an online copy of the books into DEST and
// the job's row in the backup state.
int Backup(const lum::mwdb::ConnectionDescription& where, const std::vector<std::string>& args) {
  std::string dest;
  auto type = lum::mwdb::BackupType::Daily;
  // DEST is the only positional argument. A second positional, any other "--" argument, or a
  // trailing --type without its value is refused.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--type" && i + 1 < args.size())
      type = lum::mwdb::ParseBackupType(args[++i]);
    else if (args[i].rfind("--", 0) == 0 || !dest.empty())
      throw lum::Error("未知选项: " + args[i]);
    else
      dest = args[i];
  }
  // Checked after the loop, since DEST may come before or after --type.
  if (dest.empty()) throw lum::Error("backup 需要目标文件");
  lum::mwdb::BackupBooks(where, dest, type);
  std::cout << "backup of " << where.Display() << " written to " << dest << "\n";
  return 0;
}

// restore SRC BOOKS [--replace]: the books from a backup, then the checks
// of their business date; exit status 1 when they find a breach.
int Restore(const std::string& source, const lum::mwdb::ConnectionDescription& where,
            const std::vector<std::string>& args) {
  bool replace = false;
  // Only --replace is accepted; repeating it changes nothing.
  for (const auto& a : args) {
    if (a != "--replace") throw lum::Error("未知选项: " + a);
    replace = true;
  }
  lum::mwdb::RestoreBooks(source, where, replace);
  std::cout << "restored " << source << " into " << where.Display() << "\n";
  // Opened again after the restore, so the checks read the restored books at their own business
  // date.
  auto db = lum::mwdb::Database::Open(where);
  return PrintBreaches(db, BusinessDate(db));
}

// The SRC of restore: the first argument that is neither an option nor the
// value of --database, taken out of `args`.
std::string TakeSource(std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    // The value after --database is skipped, so a PostgreSQL conninfo is never taken for SRC.
    if (args[i] == "--database") {
      ++i;
      continue;
    }
    if (args[i].rfind("--", 0) == 0) continue;
    std::string source = args[i];
    // Erased, so TakeConnectionDescription and Restore see only BOOKS and the options.
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
    return source;
  }
  throw lum::Error("restore 需要备份文件");
}

// Checks the books of one date (default the business date): one line per
// breach on stdout, and exit status 1 when there is any.
int Check(const lum::mwdb::ConnectionDescription& where, const std::vector<std::string>& args) {
  auto db = lum::mwdb::Database::Open(where);
  lum::mwdb::AddMissingColumns(db.Handle());
  // The business date is read first, and --date replaces it; a bad option throws only after the
  // books are open.
  std::int32_t date = BusinessDate(db);
  TakeDate(args, date);
  return PrintBreaches(db, date);
}

// Runs one T-SQL text on the books, outside the server and its gate (the
// administrator's own access to the files or the cluster), and prints the
// rows as mwcall does: the column names, a line per row (tab-separated) and
// the row count.
int Query(const lum::mwdb::ConnectionDescription& where, const std::vector<std::string>& args) {
  // The whole text must be one argument, so a shell caller quotes it.
  if (args.size() != 1) throw lum::Error("query 需要一个SQL文本");
  auto db = lum::mwdb::Database::Open(where);
  lum::mwdb::AddMissingColumns(db.Handle());
  lum::tsql::Session session(db.Handle(), {});
  const auto result = session.Execute(args[0]);
  // A text that yields no result set prints nothing and exits 0.
  if (!result) return 0;
  for (std::size_t c = 0; c < result->columns.size(); ++c) std::cout << (c ? "\t" : "") << result->columns[c];
  std::cout << "\n";
  for (const auto& row : result->rows) {
    // A cell without a value prints as empty text.
    for (std::size_t c = 0; c < row.size(); ++c) std::cout << (c ? "\t" : "") << row[c].value_or("");
    std::cout << "\n";
  }
  // The count is of rows printed, not of rows the text affected.
  std::cout << "(" << result->rows.size() << " rows)\n";
  return 0;
}

double Seconds(const std::string& text, const char* what) {
  auto v = lum::ParseDouble(text);
  // Positive and at most 1e8. Writing !(v > 0) also refuses NaN, which fails every comparison.
  if (!v || !(*v > 0) || *v > 1e8) throw lum::Error(std::string(what) + " 必须是正的秒数: " + text);
  return *v;
}

void PrintServeHelp() {
  // The defaults shown come from a default-built ServerOptions, the same one Serve starts from.
  const lum::mw::ServerOptions d;
  std::cout << "usage: middleware serve BOOKS [options]   (BOOKS: a directory, or --database postgresql:CONNINFO\n"
               "       or --database postgresql://URI)\n"
               "  --listen HOST:PORT        address to listen on (default 127.0.0.1:"
            << lum::kDemoPort << "; loopback only unless told otherwise)\n"
            << "  --max-connections N       open connections at most; the next client is told the server is full\n"
               "                            and closed (default " << d.maxConnections << ")\n"
            << "  --pool-size N             database connections shared by all requests; a request waits for\n"
               "                            a free one at most its time budget (default " << d.poolSize << ")\n"
            << "  --sign-on-seconds S       a new connection must sign on within S seconds (default "
            << d.signOnSeconds << ")\n"
            << "  --idle-seconds S          a signed-on connection without a request for S seconds is closed\n"
               "                            (default " << d.idleSeconds << ", 8 hours)\n"
            << "  --request-seconds S       time budget of one request; a request over it fails and its batch\n"
               "                            rolls back (default " << d.requestSeconds << ")\n"
            << "  --frame-seconds S         to receive or send the rest of a frame once it started (default "
            << d.frameSeconds << ")\n"
            << "  fixed: frames before sign-on at most " << d.signOnFrameLimit << " bytes; " << d.signOnAttempts
            << " failed sign-ons close a connection\n"
            << "  --password-failures N     failed password checks of one operator (sign-on, sp_sycheck_pass,\n"
               "                            the request header) within the window, over all connections,\n"
               "                            before each further check waits (default " << d.passwords.failures << ")\n"
            << "  --password-address-failures N  the same for one client address; loopback is not counted\n"
               "                            (default " << d.passwords.addressFailures << ")\n"
            << "  --password-window S       failures older than S seconds are forgotten (default "
            << d.passwords.windowSeconds << ")\n"
            << "  --password-delay S        the first wait; it doubles with each further failure (default "
            << d.passwords.delaySeconds << ")\n"
            << "  --password-max-delay S    the longest wait (default " << d.passwords.maxDelaySeconds << ")\n"
            << "  --password-lock S         after twice the failures every check fails for S seconds, answered\n"
               "                            as a wrong password (default " << d.passwords.lockSeconds << ", 15 minutes)\n"
            << "  --statements MODE         SQL texts and the module's statement shapes: protect (default)\n"
               "                            runs only registered shapes, within the operator's rights;\n"
               "                            record FILE also runs unknown shapes and appends them to FILE;\n"
               "                            off runs every text the object allow-list passes\n"
            << "  --tls-cert FILE           serve TLS with this certificate chain (PEM, leaf first)...\n"
               "  --tls-key FILE            ...and its private key (PEM); the handshake counts against\n"
               "                            the sign-on's seconds and frame limit\n"
            << "  --insecure-plaintext      serve plain TCP on an address other than loopback: passwords then\n"
               "                            cross the network in clear (without it such a server will not start);\n"
               "                            the relay then also reaches counters beyond loopback in plain TCP\n"
            << "  --counter-tls-ca FILE     reach the branch counters by TLS, trusting the certificates FILE's\n"
               "                            authorities issued for the host of the department's address\n"
            << "  --log-format FORMAT       text (default): one line per request on stderr; json: each line one\n"
               "                            JSON object (time, level, connection, operator, function, outcome,\n"
               "                            duration_ms; other lines a message); never passwords, values or SQL\n"
            << "  --metrics [HOST:]PORT     answer GET /metrics there in the Prometheus text format (requests,\n"
               "                            latency, connections, pool, business date, last backup); a bare\n"
               "                            port listens on 127.0.0.1, an address beyond loopback logs a warning\n"
            << "  --no-object-allow-list    let SQL texts use every object of the database: only for test\n"
               "                            fixtures that prepare data, never for workstations\n";
}

int Serve(const lum::mwdb::ConnectionDescription& where, const std::vector<std::string>& args) {
  lum::mw::ServerOptions options;
  options.where = where;
  // Port defaults to kDemoPort; --listen replaces both host and port.
  options.port = lum::kDemoPort;
  std::string tlsCert, tlsKey;
  for (std::size_t i = 0; i < args.size(); ++i) {
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw lum::Error(args[i] + " 缺少参数");
      return args[++i];
    };
    // --help prints the help and exits 0 as soon as it is reached; options after it are not looked
    // at.
    if (args[i] == "--help" || args[i] == "-h") {
      PrintServeHelp();
      return 0;
    }
    if (args[i] == "--listen") {
      lum::ParseAddress(value(), options.host, options.port);
    } else if (args[i] == "--max-connections") {
      options.maxConnections = static_cast<int>(Number(value(), "--max-connections"));
      // Every count option is range-checked as soon as it is read, so the first bad one stops the
      // command.
      if (options.maxConnections < 1 || options.maxConnections > 100000)
        throw lum::Error("--max-connections 必须在 1 到 100000 之间");
    } else if (args[i] == "--pool-size") {
      options.poolSize = static_cast<int>(Number(value(), "--pool-size"));
      if (options.poolSize < 1 || options.poolSize > 1000) throw lum::Error("--pool-size 必须在 1 到 1000 之间");
    } else if (args[i] == "--sign-on-seconds") {
      options.signOnSeconds = Seconds(value(), "--sign-on-seconds");
    } else if (args[i] == "--idle-seconds") {
      options.idleSeconds = Seconds(value(), "--idle-seconds");
    } else if (args[i] == "--request-seconds") {
      options.requestSeconds = Seconds(value(), "--request-seconds");
    } else if (args[i] == "--frame-seconds") {
      options.frameSeconds = Seconds(value(), "--frame-seconds");
    } else if (args[i] == "--password-failures" || args[i] == "--password-address-failures") {
      const std::string name = args[i];
      const std::int64_t n = Number(value(), name.c_str());
      if (n < 1 || n > 100000) throw lum::Error(name + " 必须在 1 到 100000 之间");
      (name == "--password-failures" ? options.passwords.failures : options.passwords.addressFailures) =
          static_cast<int>(n);
    } else if (args[i] == "--password-window") {
      options.passwords.windowSeconds = Seconds(value(), "--password-window");
    } else if (args[i] == "--password-delay") {
      options.passwords.delaySeconds = Seconds(value(), "--password-delay");
    } else if (args[i] == "--password-max-delay") {
      options.passwords.maxDelaySeconds = Seconds(value(), "--password-max-delay");
    } else if (args[i] == "--password-lock") {
      options.passwords.lockSeconds = Seconds(value(), "--password-lock");
    } else if (args[i] == "--tls-cert") {
      tlsCert = value();
    } else if (args[i] == "--tls-key") {
      tlsKey = value();
    } else if (args[i] == "--counter-tls-ca") {
      // The client context is built as soon as the option is read.
      options.counterTls = lum::TlsContext::Client(value());
    } else if (args[i] == "--insecure-plaintext") {
      options.insecurePlaintext = true;
    } else if (args[i] == "--log-format") {
      const std::string& format = value();
      if (format != "text" && format != "json") throw lum::Error("--log-format 只接受 text 或 json");
      options.logJson = format == "json";
    } else if (args[i] == "--metrics") {
      lum::mw::MetricsEndpointOptions metrics;  // a bare port: loopback
      const std::string& where = value();
      // Text without ':' is a bare port and gets metrics.host put in front. For example, "9100"
      // becomes metrics.host + ":9100" before ParseAddress.
      lum::ParseAddress(where.find(':') == std::string::npos ? metrics.host + ":" + where : where, metrics.host,
                        metrics.port);
      options.metrics = metrics;
    } else if (args[i] == "--no-object-allow-list") {
      options.objectAllowList = false;
    } else if (args[i] == "--statements") {
      options.statements = lum::mw::ParseStatementMode(value());
      // record takes a second value, the file ("--statements record FILE"), so `value` is called
      // twice here.
      if (options.statements == lum::mw::StatementMode::Record) options.statementsFile = value();
    } else {
      throw lum::Error("未知选项: " + args[i]);
    }
  }
  // Checked after the loop, so the order of --tls-cert and --tls-key does not matter, but a lone
  // one is refused.
  if (tlsCert.empty() != tlsKey.empty()) throw lum::Error("--tls-cert 与 --tls-key 须同时给出");
  if (!tlsCert.empty()) options.tls = lum::TlsContext::Server(tlsCert, tlsKey);
  // Block the stop signals in every thread; the main thread waits for them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  // Blocked before Server starts any thread, since threads inherit the mask; the signals then wait
  // pending until sigwait takes them.
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  // Each connection holds a socket and its database files: take every
  // descriptor the system allows this process.
  rlimit files{};
  // Raises the soft limit up to the hard one; if setrlimit fails, its result is not checked and
  // the old limit stays.
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  lum::mw::Server server(options);
  // Both sets of functions are registered before Start.
  lum::mw::RegisterBuiltinFunctions(server);
  lum::mw::RegisterBusinessFunctions(server);
  server.Start();
  if (options.tls.IsSet()) std::cerr << "TLS: every connection, certificate " << tlsCert << std::endl;
  std::cout << "listening on " << options.host << ":" << server.Port() << std::endl;
  if (options.metrics) std::cout << "metrics on " << options.metrics->host << ":" << server.MetricsPort() << std::endl;
  int sig = 0;
  // Blocks until SIGINT or SIGTERM, then Stop runs on this thread.
  sigwait(&stop, &sig);
  server.Stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // `serve --help` needs no BOOKS, so it is answered before the count check, which requires a
  // command and at least one more argument.
  if (args.size() == 2 && args[0] == "serve" && (args[1] == "--help" || args[1] == "-h")) {
    PrintServeHelp();
    return 0;
  }
  if (args.size() < 2) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string command = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  try {
    // An unknown command gets the usage and status 2 rather than 1.
    if (command != "init" && command != "serve" && command != "init-day" && command != "check" &&
        command != "query" && command != "backup" && command != "restore") {
      std::cerr << kUsage;
      return 2;
    }
    // SRC is taken out before the connection description is parsed, so it is not read as BOOKS.
    const std::string source = command == "restore" ? TakeSource(rest) : std::string();
    // Removes BOOKS from `rest`, so each command's loop sees only its own options.
    const lum::mwdb::ConnectionDescription where = lum::mwdb::TakeConnectionDescription(rest);
    if (command == "init") return Init(where, rest);
    if (command == "serve") return Serve(where, rest);
    if (command == "check") return Check(where, rest);
    if (command == "query") return Query(where, rest);
    if (command == "backup") return Backup(where, rest);
    if (command == "restore") return Restore(source, where, rest);
    // Only init-day remains after the checks above.
    return InitDay(where, rest);
  } catch (const lum::Error& e) {
    std::cerr << "middleware: " << e.what() << "\n";
    return 1;
  }
}
