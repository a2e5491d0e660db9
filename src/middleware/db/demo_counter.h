// The demo's side of the branch counter stand-in: departments pointing at
// the counter, the account whose fund query goes as 1508, and last month's
// buys that give the settlement reserve something to reserve.
#pragma once
#include <cstdint>
#include <string>

#include "middleware/db/sql.h"

namespace lum::mwdb {

// The counter's address in the demo.
inline constexpr const char* kDemoCounterAddress = "127.0.0.1:19691";

// Adds them to a demo whose books and business date are written: every
// department's vc_ip becomes kDemoCounterAddress; CounterDemoAccount gets
// "G" in vc_property; the month before today (LUM_TODAY) gets three days of
// buys (flag 40001) on every link of an account of a department outside the
// counter (kind '0'), unless that month already holds buys. Runs inside the
// generator's transaction.
void GenerateCounterDemo(Conn* db);

// The account the counter's demo movements belong to: the first active
// account of a branch-held department (kind other than '0') that takes part
// in one project only and has no account-level freeze (10005 in the demo of
// seed 1); 0 when none fits. Read-only.
std::int64_t CounterDemoAccount(Conn* db);

}  // namespace lum::mwdb
