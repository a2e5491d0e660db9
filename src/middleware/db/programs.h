// Other programs the middleware runs: the PostgreSQL server's own client
// programs (pg_dump, pg_restore; pgbench for the benchmarks), run directly,
// never through a shell.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "storage.h"

namespace lum::mwdb {

// Runs the program args[0] (a path) with args, its standard input empty.
// Returns its output (stdout and stderr, the last 64 KiB) when it exits with
// 0; raises lum::Error with its last line of output otherwise.
std::string RunTool(std::vector<std::string> args);

// The PostgreSQL client program `name` of the server major version `major`:
// the one installed beside that server, else the first on PATH (only PATH
// for a major of 0); nullopt when there is none.
std::optional<std::string> FindPostgresTool(int major, const std::string& name);

// FindPostgresTool for the server `db` is connected to. Raises lum::Error
// when there is none.
std::string PostgresTool(Conn* db, const std::string& name);

}  // namespace lum::mwdb
