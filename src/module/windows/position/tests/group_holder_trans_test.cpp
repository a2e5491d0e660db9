// The holder transfer window against the middleware on a fresh demo
// database: the holder grids, the transfer of selected holders in the order
// the operator selected them, a failure in the middle and the checks.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTreeView>

#include "middleware_fixture.h"
#include "host/message_box.h"
#include "module/refdata/tests/refdata_support.h"
#include "module/windows/position/group_holder_trans.h"
#include "module/windows/tests/window_test_support.h"

namespace lum {
namespace {

TEST(GroupHolderTransSql, TheHolderGridQueryMatchesTheCorpus) {
  EXPECT_EQ(HolderGridSql(10001), testing::ReadCorpus()["holder_grid"]);
}

class GroupHolderTrans : public ::testing::Test {
 protected:
  using TRow = testing::TRow;

  GroupHolderTrans() : h(mw.Port()) {
    form = new TfrmGroupHolderTrans;
    form->show();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
  }
  ~GroupHolderTrans() override { delete form; }

  // Picks `value` in `combo` with the arrow keys, as the operator changes
  // it (the change handler runs).
  void Pick(TLumComboBox* combo, const std::string& value) {
    const auto items = combo->Items();
    int target = -1;
    for (int i = 0; i < static_cast<int>(items.size()); ++i)
      if (items[i].substr(0, items[i].find('|')) == value) target = i;
    ASSERT_GE(target, 0) << value;
    ASSERT_GE(items.size(), 2u);
    combo->setFocus(Qt::OtherFocusReason);
    combo->SetItemIndex(target == 0 ? 1 : target - 1);
    QTest::keyClick(combo, target == 0 ? Qt::Key_Up : Qt::Key_Down);
    ASSERT_EQ(combo->GetAsString(), value);
  }
  // Project and account on both sides.
  void Sides(const std::string& project, const std::string& from, const std::string& to) {
    Pick(form->cboProjectS, project);
    Pick(form->cboWorkgroupS, from);
    Pick(form->cboProjectD, project);
    Pick(form->cboWorkgroupD, to);
  }
  // Selects the source grid's rows in the given order (the first by a plain
  // click, the others with Ctrl).
  void SelectRows(std::initializer_list<int> rows) {
    QTreeView* view = form->dxtlStockHolderS->View();
    bool first = true;
    for (int row : rows) {
      const QRect rect = view->visualRect(view->model()->index(row, 0));
      QTest::mouseClick(view->viewport(), Qt::LeftButton, first ? Qt::NoModifier : Qt::ControlModifier,
                        rect.center());
      first = false;
    }
  }
  std::vector<std::string> Holders(TdxTreeList* grid) {
    std::vector<std::string> out;
    for (int r = 0; r < grid->GetCount(); ++r) out.push_back(grid->GetFieldByName(r, "vc_stockholder_id"));
    return out;
  }
  // The holders sent with 6342, in order.
  std::vector<std::string> Sent() {
    std::vector<std::string> out;
    for (const auto& r : h.sent) {
      if (r.functionNo != 6342) continue;
      for (std::size_t i = 0; i < r.names.size(); ++i)
        if (r.names[i] == "vc_stockholder_id") out.push_back(r.values[i]);
    }
    return out;
  }
  // An active account of a project of the operator with at least three
  // holders and no frozen, unfrozen or sold positions there, and a second
  // active account of the project.
  TRow FindSides() {
    const auto rows = testing::Rows(
        " select p.l_project_id, s.l_workgroup_id, count(distinct s.vc_stockholder_id) as holders from "
        "viduzezad2..stockholder s, viduzezad2..projectgroup p, viduzezad2..workgroup w where p.l_workgroup_id = "
        "s.l_workgroup_id and w.l_workgroup_id = s.l_workgroup_id and w.c_workgroup_status = '1' and not exists "
        "(select 1 from viduzezad2..groupholderstock g where g.l_workgroup_id = s.l_workgroup_id and "
        "g.l_project_id = p.l_project_id and g.l_frozen_amount + g.l_unfrozen_amount + g.l_presale_amount + "
        "g.l_sale_amount <> 0) group by p.l_project_id, s.l_workgroup_id having count(distinct "
        "s.vc_stockholder_id) >= 3 order by p.l_project_id, s.l_workgroup_id");
    for (TRow row : rows) {
      const auto other = testing::Rows(
          " select p.l_workgroup_id from viduzezad2..projectgroup p, viduzezad2..workgroup w where p.l_project_id = " +
          row["l_project_id"] + " and w.l_workgroup_id = p.l_workgroup_id and w.c_workgroup_status = '1' and "
          "p.l_workgroup_id <> " + row["l_workgroup_id"] + " order by p.l_workgroup_id");
      if (other.empty()) continue;
      row["to"] = other[0].at("l_workgroup_id");
      return row;
    }
    ADD_FAILURE() << "no account with three holders";
    return {};
  }

  testing::MiddlewareFixture mw;
  testing::RefdataHarness h;
  QPointer<TfrmGroupHolderTrans> form;
};

TEST_F(GroupHolderTrans, OpensWithBothSidesFilled) {
  EXPECT_EQ(form->Caption(), "股东帐号转移");
  EXPECT_EQ(form->HelpTopic(), "股东帐号转移.htm");
  EXPECT_FALSE(form->Memo1->isEnabled());
  EXPECT_EQ(form->Memo1->toPlainText().toStdString(),
            "说明：该功能变更股东和资金帐号(项目)的关联关系，\n变更转入转出资金帐号(或项目)的持仓数，\n"
            "并按股东持仓数在转出资金帐号(或项目)中的权重，将成本转移到新的资金帐号(或项目)。\n但不会转移已实现收益。");
  ASSERT_EQ(form->dxtlStockHolderS->ColumnCount(), 4);
  // Created 60 wide; a column widens to its header and values, never narrows.
  for (int c = 0; c < 4; ++c) EXPECT_GE(form->dxtlStockHolderS->Column(c)->Width(), 60);
  EXPECT_EQ(form->dxtlStockHolderS->Column(3)->Caption(), "持仓总数");
  EXPECT_EQ(form->cboProjectS->ItemIndex(), 0);
  EXPECT_EQ(form->cboWorkgroupD->ItemIndex(), 0);
  EXPECT_EQ(h.LastSql(), HolderGridSql(form->cboWorkgroupD->GetAsInteger()));
  const auto holders = testing::Rows(" select distinct vc_stockholder_id from viduzezad2..stockholder where "
                                     "l_workgroup_id = " + form->cboWorkgroupS->GetAsString() +
                                     " order by vc_stockholder_id");
  EXPECT_EQ(Holders(form->dxtlStockHolderS).size(), holders.size());

  // The same account on both sides is refused; nothing is sent.
  Pick(form->cboProjectD, form->cboProjectS->GetAsString());
  Pick(form->cboWorkgroupD, form->cboWorkgroupS->GetAsString());
  QTest::mouseClick(form->btnDoTran, Qt::LeftButton);
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"划出资金账号与划入资金账号不能相同！"});
  EXPECT_EQ(h.messages.Entries()[0].buttons, MsgButtons::Yes);
  EXPECT_TRUE(Sent().empty());
}

// Selected third, first, second: sent in that order, all moved, both
// grids reloaded.
TEST_F(GroupHolderTrans, MovesTheSelectedHoldersInSelectionOrder) {
  const TRow side = FindSides();
  ASSERT_FALSE(side.empty());
  Sides(side.at("l_project_id"), side.at("l_workgroup_id"), side.at("to"));
  const auto before = Holders(form->dxtlStockHolderS);
  ASSERT_GE(before.size(), 3u);
  SelectRows({2, 0, 1});
  QTest::mouseClick(form->btnDoTran, Qt::LeftButton);
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"操作成功！已转移股东数：3"});
  EXPECT_EQ(Sent(), (std::vector<std::string>{before[2], before[0], before[1]}));
  const auto sent = testing::LastRequest(h, 6342);
  EXPECT_EQ(sent.at("l_source_workgroup_id"), side.at("l_workgroup_id"));
  EXPECT_EQ(sent.at("l_dest_workgroup_id"), side.at("to"));
  EXPECT_EQ(sent.at("l_project_id_source"), side.at("l_project_id"));
  EXPECT_EQ(sent.at("l_project_id_dest"), side.at("l_project_id"));
  const auto source = Holders(form->dxtlStockHolderS), dest = Holders(form->dxtlStockHolderD);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(std::count(source.begin(), source.end(), before[i]), 0) << before[i];
    EXPECT_EQ(std::count(dest.begin(), dest.end(), before[i]), 1) << before[i];
  }
  EXPECT_EQ(source.size(), before.size() - 3);
}

// The second refused: the first stays moved, the third is not sent.
TEST_F(GroupHolderTrans, StopsAtTheFirstFailureAndCountsTheMovedOnes) {
  const TRow side = FindSides();
  ASSERT_FALSE(side.empty());
  Sides(side.at("l_project_id"), side.at("l_workgroup_id"), side.at("to"));
  const auto before = Holders(form->dxtlStockHolderS);
  ASSERT_GE(before.size(), 3u);
  // Meanwhile holder 1 has left the account: the server refuses it.
  mw.Prepare(" update viduzezad2..stockholder set l_workgroup_id = " + side.at("to") +
                  " where vc_stockholder_id = '" + before[0] + "'");
  SelectRows({2, 0, 1});
  QTest::mouseClick(form->btnDoTran, Qt::LeftButton);
  ASSERT_EQ(h.messages.Entries().size(), 2u);
  EXPECT_EQ(h.messages.Entries()[0].kind, MsgKind::Error);
  EXPECT_NE(h.messages.Entries()[0].text.find("[1009]"), std::string::npos) << h.messages.Entries()[0].text;
  EXPECT_EQ(h.messages.Entries()[1].text, "操作失败！已转移股东数：1");
  EXPECT_EQ(Sent(), (std::vector<std::string>{before[2], before[0]}));
  const auto source = Holders(form->dxtlStockHolderS);
  EXPECT_EQ(std::count(source.begin(), source.end(), before[1]), 1);
  EXPECT_EQ(std::count(source.begin(), source.end(), before[2]), 0);
}

// An account without holders shows an empty grid, and 转移 does nothing.
TEST_F(GroupHolderTrans, AnAccountWithoutHoldersDoesNothing) {
  const TRow side = FindSides();
  ASSERT_FALSE(side.empty());
  mw.Prepare(" update viduzezad2..stockholder set l_workgroup_id = " + side.at("to") +
                  " where l_workgroup_id = " + side.at("l_workgroup_id"));
  Sides(side.at("l_project_id"), side.at("l_workgroup_id"), side.at("to"));
  EXPECT_EQ(form->dxtlStockHolderS->GetCount(), 0);
  QTest::mouseClick(form->btnDoTran, Qt::LeftButton);
  EXPECT_TRUE(h.messages.Texts().empty());
  EXPECT_TRUE(Sent().empty());

  // Holders but none selected.
  Pick(form->cboWorkgroupS, side.at("to"));
  Pick(form->cboWorkgroupD, side.at("l_workgroup_id"));
  ASSERT_GT(form->dxtlStockHolderS->GetCount(), 0);
  form->dxtlStockHolderS->View()->clearSelection();
  QTest::mouseClick(form->btnDoTran, Qt::LeftButton);
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"请先选择一条记录！"});
  EXPECT_TRUE(Sent().empty());
}

}  // namespace
}  // namespace lum
