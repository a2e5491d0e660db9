// Where the middleware's books live: a directory holding the SQLite file, or
// a PostgreSQL database named by a libpq connection string or URI. One description
// serves every command (init, serve, init-day).
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace lum::mwdb {

enum class Backend { SQLite, PostgreSQL };

struct ConnectionDescription {
  Backend backend = Backend::SQLite;
  std::string directory;  // SQLite: the directory of lumwin.db
  std::string conninfo;   // PostgreSQL: a libpq connection string; never holds a password

  // A text for logs and messages: the directory, or "postgresql:" and the
  // connection string (which holds no secret).
  std::string Display() const;
};

// The prefix that selects PostgreSQL.
inline constexpr std::string_view kPostgresPrefix = "postgresql:";

// Reads the value of --database: "postgresql:<libpq connection string>"
// (keyword/value form) or a libpq URI ("postgresql://…" or "postgres://…").
// Raises lum::Error, with a message that shows the expected forms, for any
// other text (a directory is never read from here: it is named only without
// --database), for an empty text, an unreadable connection string, and a
// connection string that carries a password (a "password" key, or a URI with
// user:password@): the password comes only from libpq's own means
// (PGPASSWORD, ~/.pgpass, peer or certificate authentication). No message
// repeats a value of the text.
ConnectionDescription ParseConnectionDescription(std::string_view text);

// For the middleware's commands (the arguments after the command's name):
// removes "--database VALUE" from `args` and parses VALUE, or, without that
// option, removes the first argument and takes it as the directory (as it
// stands, even when it starts with "postgresql:"). Raises
// lum::Error when --database lacks its value or is given twice, or when there
// is no directory (no arguments, or the first one is an option).
ConnectionDescription TakeConnectionDescription(std::vector<std::string>& args);

}  // namespace lum::mwdb
