// The window for moving stock between projects against the middleware on a
// fresh demo database, driven through the control kit: the quantity check,
// the confirm checks and a transfer that changes the books.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include "middleware_fixture.h"
#include "host/message_box.h"
#include "module/refdata/tests/refdata_support.h"
#include "module/windows/position/project_stock_trans.h"
#include "module/windows/tests/window_test_support.h"

namespace lum {
namespace {

// The not-limited item with an empty value comes first, even with no holders. Then comes one
// "holder|seat" per pair in input order: A1 appears twice for two seats, and an empty seat leaves
// "B2|".
TEST(ProjectStockTransHolders, NotLimitedFirstThenEveryHolderAndSeatPair) {
  EXPECT_EQ(TransferHolderItems({}, {}), std::vector<std::string>{"|不限股东"});
  EXPECT_EQ(TransferHolderItems({"A1", "A1", "B2"}, {"31007", "31008", ""}),
            (std::vector<std::string>{"|不限股东", "A1|31007", "A1|31008", "B2|"}));
}

class ProjectStockTrans : public ::testing::Test {
 protected:
  using TRow = testing::TRow;

  // As in the other window's fixture, mw is declared before h so its port exists when h is built.
  ProjectStockTrans() : h(mw.Port()) {
    form = new TfrmProjectStockTrans;
    form->show();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
  }
  ~ProjectStockTrans() override { delete form; }

  // A security of an active account in a project, held without frozen,
  // unfrozen or sold quantities by any holder, the account also being in a
  // second project (l_dest).
  TRow FindTransferable() {
    // Grouping by project, account and code keeps positions whose current total is at least 1000,
    // with no frozen, unfrozen, presale or sale quantity and no negative row. Codes starting with
    // "std" are left out.
    const auto rows = testing::Rows(
        " select a.l_project_id, a.l_workgroup_id, a.vc_stock_code, sum(a.l_current_amount) as total from "
        "viduzezad2..groupholderstock a, viduzezad2..workgroup w where w.l_workgroup_id = a.l_workgroup_id and "
        "w.c_workgroup_status = '1' and a.vc_stock_code not like 'std%' group by a.l_project_id, a.l_workgroup_id, "
        "a.vc_stock_code having sum(a.l_current_amount) >= 1000 and sum(a.l_frozen_amount + a.l_unfrozen_amount + "
        "a.l_presale_amount + a.l_sale_amount) = 0 and sum(case when a.l_current_amount < 0 then 1 else 0 end) = 0 "
        "order by a.l_workgroup_id, a.l_project_id, a.vc_stock_code");
    // Each row is taken by value so l_dest can be added. The first row whose account belongs to
    // another project wins, with the lowest such project as destination.
    for (TRow row : rows) {
      const auto dest = testing::Rows(" select l_project_id from viduzezad2..projectgroup where l_workgroup_id = " +
                                      row["l_workgroup_id"] + " and l_project_id <> " + row["l_project_id"] +
                                      " order by l_project_id");
      if (dest.empty()) continue;
      row["l_dest"] = dest[0].at("l_project_id");
      return row;
    }
    // ADD_FAILURE lets the test go on, so callers ASSERT_FALSE(key.empty()) before using the row.
    ADD_FAILURE() << "no transferable position";
    return {};
  }
  // The account's total quantity of the security in a project.
  long long Total(const TRow& key, const std::string& project) {
    const auto rows = testing::Rows(" select sum(l_current_amount) as total from viduzezad2..groupholderstock where "
                                    "l_project_id = " + project + " and l_workgroup_id = " + key.at("l_workgroup_id") +
                                    " and vc_stock_code = '" + key.at("vc_stock_code") + "'");
    // No row and an empty total (a sum over nothing) both count as 0, so a destination that never
    // held the security reads 0.
    return rows.empty() || rows[0].at("total").empty() ? 0 : std::stoll(rows[0].at("total"));
  }
  // Account, source, destination and security, each left in turn.
  void Select(const TRow& key, const std::string& dest) {
    // The account comes first, since choosing it fills both project lists that follow.
    testing::Choose(form->cboWrkGrp, key.at("l_workgroup_id"));
    testing::Choose(form->cboSourceProject, key.at("l_project_id"));
    testing::Choose(form->cboDisProject, dest);
    testing::Choose(form->cboStkCode, key.at("vc_stock_code"));
  }

  testing::MiddlewareFixture mw;
  testing::RefdataHarness h;
  QPointer<TfrmProjectStockTrans> form;
};

TEST_F(ProjectStockTrans, OpensWithTheOperatorsListsAndZeroFigures) {
  EXPECT_EQ(form->Caption(), "项目间证券划转");
  EXPECT_EQ(form->HelpTopic(), "项目间股票划拨.htm");
  EXPECT_GT(form->cboWrkGrp->Count(), 0);
  EXPECT_EQ(form->cboWrkGrp->ItemIndex(), 0);
  // Source and destination offer the same projects, and every figure starts at "0".
  EXPECT_EQ(form->cboSourceProject->Items(), form->cboDisProject->Items());
  EXPECT_EQ(form->cboLT->Text(), "1|已上市");
  for (const TLumEdit* figure : {form->edtAmount, form->edtPrice, form->edtZjzy, form->edtProfit})
    EXPECT_EQ(figure->Text(), "0");
}

// The shown quantity bounds the amount; "不限股东" sends an empty holder; the
// quantity moves between the projects and the window is emptied.
TEST_F(ProjectStockTrans, MovesTheQuantityBetweenProjects) {
  const TRow key = FindTransferable();
  ASSERT_FALSE(key.empty());
  const std::string dest = key.at("l_dest");
  const long long total = std::stoll(key.at("total"));
  const long long destBefore = Total(key, dest);

  testing::Choose(form->cboWrkGrp, key.at("l_workgroup_id"));
  EXPECT_EQ(form->cboSourceProject->Items(), form->cboDisProject->Items());
  EXPECT_FALSE(form->StaticText8->Caption().empty());
  Select(key, dest);
  EXPECT_FALSE(form->StaticText1->Caption().empty());
  EXPECT_FALSE(form->StaticText2->Caption().empty());
  EXPECT_FALSE(form->StaticText3->Caption().empty());
  // With the not-limited holder, the quantity shown is the account's total across all holders.
  EXPECT_EQ(form->StaticText4->Caption(), std::to_string(total));
  ASSERT_GE(form->hcmbStockHolderId->Count(), 2);
  EXPECT_EQ(form->hcmbStockHolderId->Text(), "|不限股东");

  // A holder shows its own quantity; 不限股东 the account's again.
  const std::string holderItem = form->hcmbStockHolderId->Item(1);
  // Item(1) is the first real holder item; its holder is the text before '|'.
  const std::string holder = holderItem.substr(0, holderItem.find('|'));
  testing::Choose(form->hcmbStockHolderId, holder);
  const auto own = testing::Rows(" select sum(l_current_amount) as total from viduzezad2..groupholderstock where "
                                 "l_project_id = " + key.at("l_project_id") + " and l_workgroup_id = " +
                                 key.at("l_workgroup_id") + " and vc_stock_code = '" + key.at("vc_stock_code") +
                                 "' and vc_stockholder_id = '" + holder + "'");
  EXPECT_EQ(form->StaticText4->Caption(), own.at(0).at("total"));
  testing::Choose(form->hcmbStockHolderId, "");
  EXPECT_EQ(form->StaticText4->Caption(), std::to_string(total));

  // One more than the total is refused with the maximum named, a Yes-only button and focus kept in
  // the amount.
  testing::Type(form->edtAmount, std::to_string(total + 1));
  ASSERT_EQ(h.messages.Entries().size(), 1u);
  EXPECT_EQ(h.messages.Entries()[0].text, "超过最大可划出数量，最大可划出数量为：  " + std::to_string(total));
  EXPECT_EQ(h.messages.Entries()[0].buttons, MsgButtons::Yes);
  EXPECT_TRUE(form->edtAmount->hasFocus());
  // Exactly the total passes without a new message, and focus moves on to the price.
  testing::Type(form->edtAmount, std::to_string(total));
  EXPECT_EQ(h.messages.Entries().size(), 1u);
  EXPECT_TRUE(form->edtPrice->hasFocus());

  testing::Type(form->edtAmount, "100");
  testing::Type(form->edtPrice, "2.5");
  // Leaving the price fills the cost with amount times price, 100 × 2.5 = 250, and the captions
  // echo price and cost with two decimals.
  EXPECT_EQ(form->edtZjzy->Text(), "250");
  EXPECT_EQ(form->StaticText5->Caption(), "2.50");
  EXPECT_EQ(form->StaticText6->Caption(), "250.00");
  testing::Type(form->edtZjzy, "250");
  testing::Type(form->edtProfit, "-3.5");
  EXPECT_EQ(form->StaticText7->Caption(), "-3.50");
  testing::Choose(form->cboLT, "1");
  h.messages.Clear();
  // A single "操作成功！" with only a Yes button is the whole success output.
  QTest::mouseClick(form->LumBitBtn1, Qt::LeftButton);
  ASSERT_EQ(h.messages.Texts(), std::vector<std::string>{"操作成功！"});
  EXPECT_EQ(h.messages.Entries()[0].buttons, MsgButtons::Yes);

  const auto sent = testing::LastRequest(h, 6310);
  EXPECT_EQ(sent.at("l_sproject_id"), key.at("l_project_id"));
  EXPECT_EQ(sent.at("l_dproject_id"), dest);
  EXPECT_EQ(sent.at("l_workgroup_id"), key.at("l_workgroup_id"));
  EXPECT_EQ(sent.at("vc_stock_code"), key.at("vc_stock_code"));
  // The not-limited holder goes out as an empty holder id, and the listing value "1" as
  // c_shareout.
  EXPECT_EQ(sent.at("vc_stockholder_id"), "");
  EXPECT_EQ(sent.at("c_shareout"), "1");
  EXPECT_EQ(sent.at("l_amount"), "100");
  EXPECT_EQ(sent.at("en_stock_bala"), "250");
  EXPECT_EQ(sent.at("en_profit"), "-3.5");
  EXPECT_EQ(sent.at("vc_summary"), "");
  // The source loses exactly 100 and the destination gains exactly 100.
  EXPECT_EQ(Total(key, key.at("l_project_id")), total - 100);
  EXPECT_EQ(Total(key, dest), destBefore + 100);

  // After success the figures are emptied (not reset to "0" as at opening), and focus returns to
  // the account.
  for (const TLumEdit* edit : {form->edtAmount, form->edtPrice, form->edtZjzy, form->edtProfit})
    EXPECT_EQ(edit->Text(), "");
  for (const TLumStaticText* text : {form->StaticText1, form->StaticText2, form->StaticText3, form->StaticText4,
                                     form->StaticText5, form->StaticText6, form->StaticText7, form->StaticText8})
    EXPECT_EQ(text->Caption(), "");
  EXPECT_TRUE(form->cboWrkGrp->hasFocus());
}

// The same project on both sides is refused at confirmation and nothing is
// sent; money and profit that are no numbers are refused where typed (the
// profit by its numeric kind before its own check).
TEST_F(ProjectStockTrans, RefusesTheSameProjectAndFiguresThatAreNoNumbers) {
  const TRow key = FindTransferable();
  ASSERT_FALSE(key.empty());
  Select(key, key.at("l_project_id"));
  const struct {
    TLumEdit* edit;
    const char* message;
  } cases[] = {{form->edtZjzy, "成本输入非法！"}, {form->edtProfit, "股票收益必须是数字！"}};
  for (const auto& c : cases) {
    h.messages.Clear();
    testing::Type(c.edit, "1x");
    EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{c.message});
    EXPECT_EQ(h.messages.Entries()[0].kind, MsgKind::Error);
    EXPECT_TRUE(c.edit->hasFocus());
    testing::Type(c.edit, "0");
  }
  // An amount of 10 is well under the total, so the only refusal at confirmation can be the
  // same-project check.
  testing::Type(form->edtAmount, "10");
  h.messages.Clear();
  QTest::mouseClick(form->LumBitBtn1, Qt::LeftButton);
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"划出项目与划入项目不能相同！"});
  EXPECT_TRUE(testing::LastRequest(h, 6310).empty());
  // Nothing reached the books: the source still holds its original total.
  EXPECT_EQ(Total(key, key.at("l_project_id")), std::stoll(key.at("total")));
}

}  // namespace
}  // namespace lum
