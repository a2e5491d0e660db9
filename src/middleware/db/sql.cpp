/*
 * Implements the SQL helpers as thin forwarders to the connection. Statement borrows a compiled
 * statement from the connection's cache and hands it back in its destructor. QueryInt reads one
 * value through such a Statement. Transaction begins a write when constructed and rolls back in
 * its destructor unless Commit ran first.
 */
#include "sql.h"

#include <utility>

namespace lum::mwdb {

void Exec(Conn* db, const std::string& sql) { db->Exec(sql); }

std::string Quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('\'');
  for (char c : text) {
    // A quote is written twice, so it's becomes 'it''s'.
    if (c == '\'') out.push_back('\'');
    out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

Statement::Statement(Conn* db, const std::string& sql) : db_(db) {
  auto lent = db->Take(sql);
  impl_ = std::move(lent.statement);
  entry_ = lent.entry;
}

Statement::~Statement() { db_->Give(entry_, std::move(impl_)); }

Statement& Statement::Bind(int index, std::int64_t v) {
  impl_->BindInt(index, v);
  return *this;
}

Statement& Statement::Bind(int index, double v) {
  impl_->BindReal(index, v);
  return *this;
}

Statement& Statement::Bind(int index, std::string_view v) {
  impl_->BindText(index, v);
  return *this;
}

Statement& Statement::BindNull(int index) {
  impl_->BindNull(index);
  return *this;
}

bool Statement::Step() { return impl_->Step(); }

void Statement::Run() {
  // Any rows the statement yields are stepped past and discarded.
  while (Step()) {
  }
  Reset();
}

void Statement::Reset() { impl_->Reset(); }

std::int64_t Statement::Int(int col) const { return impl_->Int(col); }
double Statement::Real(int col) const { return impl_->Real(col); }
std::string Statement::Text(int col) const { return impl_->Text(col); }
bool Statement::IsNull(int col) const { return impl_->IsNull(col); }
int Statement::ColumnCount() const { return impl_->ColumnCount(); }

std::int64_t Changes(Conn* db) { return db->Changes(); }

std::optional<std::int64_t> QueryInt(Conn* db, const std::string& sql) {
  Statement st(db, sql);
  // An empty result and a NULL first column both give nullopt.
  if (!st.Step() || st.IsNull(0)) return std::nullopt;
  return st.Int(0);
}

Transaction::Transaction(Conn* db) : db_(db) { db->BeginWrite(); }

Transaction::~Transaction() {
  if (!open_) return;
  db_->Rollback();
  CountRollback();
}

void Transaction::Commit() {
  // open_ is cleared only after db_->Commit returns, so a commit that throws still leaves the
  // destructor to roll back.
  db_->Commit();
  open_ = false;
}

}  // namespace lum::mwdb
