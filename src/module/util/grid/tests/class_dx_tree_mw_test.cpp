// The column manager on the demo database: decimals from the configuration,
// read once, and codes translated by the host's reference objects with the
// raw values kept.
#include <gtest/gtest.h>

#include <QDir>

#include "host/dictionary.h"
#include "middleware_fixture.h"
#include "module/refdata/tests/refdata_support.h"
#include "module/util/grid/class_dx_tree.h"
#include "protocol/packet.h"

namespace lum {
namespace {

TEST(ClassDxTreeMiddleware, DecimalsComeFromTheConfigurationOnceAndCodesAreTranslated) {
  testing::MiddlewareFixture mw;
  testing::RefdataHarness h(mw.Port());
  ResetDxTreeDefaults();
  TdxTreeList grid;
  TClassDxTree tree(&grid);
  EXPECT_EQ(tree.AmountDecimals, 2);
  EXPECT_EQ(tree.PriceDecimals, 3);
  const std::size_t sent = h.sent.size();
  TClassDxTree again(&grid);
  EXPECT_EQ(h.sent.size(), sent);  // read once in the library's life

  tree.AddColumn("l_serial_no", "流水号", true, 0, -1, 60, 0, "N");
  tree.AddColumn("l_busin_flag", "", true, 0, -1, 120, 0, "C");
  tree.AddColumn("en_occur_balance", "发生金额", true, 0, -1, 100, 0, "A");
  tree.AddRawColumns();
  // The rows of a journal as a grid's query answers them (read from the
  // books directly: the statement gate admits only the windows' own texts).
  const std::vector<std::string> fields = {"l_serial_no", "l_busin_flag", "en_occur_balance"};
  const auto rows = mw.Query("select l_serial_no, l_busin_flag, en_occur_balance from lumwinhis2..currents "
                             "order by l_serial_no");
  TPack pack;
  TPackSection& section = pack.GetSection(0);
  section.SetRange(static_cast<int>(fields.size()), static_cast<int>(rows.size()));
  for (const std::string& f : fields) section.AddField(f);
  for (const auto& row : rows)
    for (const std::string& f : fields) section.AddValue(row.at(f));
  TUnpack reply;
  reply.Open(pack.Data(), pack.Length());
  tree.LoadRows(reply.GetSection(0));
  ASSERT_GT(grid.GetCount(), 0);
  EXPECT_EQ(grid.Column(1)->Caption(), "业务标志");
  for (int r = 0; r < grid.GetCount(); ++r) {
    const std::string flag = tree.GetCellValueAt(r, "l_busin_flag");
    EXPECT_EQ(grid.GetFieldByName(r, "l_busin_flag"), h.refs->BusinFlags.GetBusinCaption(std::stoi(flag)));
    const std::string amount = grid.GetFieldByName(r, "en_occur_balance");
    EXPECT_EQ(amount.size() - amount.find('.'), 3u) << amount;
  }
  EXPECT_TRUE(h.messages.Entries().empty());

  // Without a price setting prices take 3 decimals; amounts take what 9005
  // says.
  mw.Prepare("delete from viduzezad2..sysconfig where config_id = 9006");
  mw.Prepare("update viduzezad2..sysconfig set int_config = 4 where config_id = 9005");
  ResetDxTreeDefaults();
  TClassDxTree fresh(&grid);
  EXPECT_EQ(fresh.AmountDecimals, 4);
  EXPECT_EQ(fresh.PriceDecimals, 3);
}

}  // namespace
}  // namespace lum
