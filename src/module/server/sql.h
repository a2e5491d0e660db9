// SQL texts of the module: the quoting routine, the numeric-literal and date
// routines and the framing of query texts and statement batches, all from
// the shared text library (sqltexts/), which also holds the module's
// statement builders.
#pragma once
#include "sqltexts/framing.h"
#include "sqltexts/sql_text.h"
