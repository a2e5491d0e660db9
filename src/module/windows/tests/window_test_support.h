// What every window test needs: driving controls as the operator does
// (leave by Tab, choose, type), reading rows from the middleware, the last
// request of a business function, and the golden SQL corpus.
#pragma once
#include <gtest/gtest.h>

#include <QTest>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "host/controls/controls.h"
#include "middleware_fixture.h"
#include "module/refdata/tests/refdata_support.h"
#include "module/server/exchange.h"

namespace lum::testing {

using TRow = std::map<std::string, std::string>;

// Gives `input` the focus and leaves it with Tab, as the operator does.
inline void Leave(TLumInput* input) {
  input->Widget()->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(input->Widget(), Qt::Key_Tab);
}

// Selects the item of `value` and leaves the combo.
inline void Choose(TLumComboBox* combo, const std::string& value) {
  ASSERT_TRUE(combo->SelectValue(value)) << value;
  Leave(combo);
}

// Sets the text and leaves the edit.
inline void Type(TLumEdit* edit, const std::string& text) {
  edit->SetText(text);
  Leave(edit);
}

// The rows of a query of the test's own on the books of the running
// middleware fixture, each as column -> text. The middleware itself runs
// only the module's statements, so a test reads its checks beside it.
inline std::vector<TRow> Rows(const std::string& sql) {
  const MiddlewareFixture* mw = MiddlewareFixture::Current();
  if (mw == nullptr) {
    ADD_FAILURE() << "Rows needs a running middleware fixture";
    return {};
  }
  return mw->Query(sql);
}

// The last request of `functionNo` the harness saw, as field -> value;
// empty when there was none.
inline TRow LastRequest(const RefdataHarness& h, std::int32_t functionNo) {
  TRow fields;
  for (auto r = h.sent.rbegin(); r != h.sent.rend(); ++r) {
    if (r->functionNo != functionNo) continue;
    for (std::size_t i = 0; i < r->names.size(); ++i) fields[r->names[i]] = r->values[i];
    break;
  }
  return fields;
}

// The golden SQL texts by name ("name<TAB>origin<TAB>sql" lines, "\t" read
// as a tab, "#" lines skipped), from LUM_SQL_CORPUS.
inline std::map<std::string, std::string> ReadCorpus() {
  std::map<std::string, std::string> corpus;
  std::ifstream in(LUM_SQL_CORPUS);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t a = line.find('\t');
    const std::size_t b = line.find('\t', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    std::string sql = line.substr(b + 1);
    for (std::size_t p = 0; (p = sql.find("\\t", p)) != std::string::npos;) sql.replace(p, 2, "\t");
    corpus[line.substr(0, a)] = sql;
  }
  return corpus;
}

}  // namespace lum::testing
