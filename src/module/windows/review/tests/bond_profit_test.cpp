// The bond yield window against the middleware on a fresh demo database:
// the texts, the interval checks, the search interval and the loop over the
// ticked bonds going on after a failure.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include "host/message_box.h"
#include "middleware/db/database.h"
#include "middleware/db/sql.h"
#include "middleware_fixture.h"
#include "module/refdata/tests/refdata_support.h"
#include "module/windows/review/bond_profit.h"
#include "module/windows/tests/window_test_support.h"

namespace lum {
namespace {

TEST(BondProfitSql, TextsMatchTheCorpus) {
  auto corpus = testing::ReadCorpus();
  EXPECT_EQ(BondListSql(), corpus["bond_list_chk1"]);
  EXPECT_EQ(RatedBondListSql(), corpus["bond_list_chk2"]);
  TdxTreeList grid;
  SetBondProfitQuery(grid);
  EXPECT_EQ(grid.QueryText(), corpus["bond_profit_grid"]);
  EXPECT_EQ(RateText(3.2 - 0.5), "2.7");
  EXPECT_EQ(RateText(3), "3");
}

class BondProfit : public ::testing::Test {
 protected:
  BondProfit() : h(mw.Port()) {
    form = new TfrmDTBondProfit;
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
  }
  ~BondProfit() override { delete form; }
  void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
  int Requests(std::int32_t fn) {
    int n = 0;
    for (const auto& r : h.sent) n += r.functionNo == fn;
    return n;
  }

  testing::MiddlewareFixture mw;
  testing::RefdataHarness h;
  QPointer<TfrmDTBondProfit> form;
};

TEST_F(BondProfit, StartAboveEndSendsNothing) {
  ASSERT_GT(form->chk1->count(), 1);
  form->chk1->SetChecked(0, true);
  form->LumEdit1->SetText("2");
  form->LumEdit2->SetText("1");
  Click(form->LumBitBtn1);
  Click(form->LumBitBtn2);
  EXPECT_EQ(h.messages.Texts(), (std::vector<std::string>{"起始值不能大于终止值！", "起始值不能大于终止值！"}));
  EXPECT_EQ(Requests(6422), 0);
}

TEST_F(BondProfit, TheSearchAsksAroundTheRate) {
  const std::string item = form->chk1->Items().at(0);
  const std::string code = item.substr(0, item.find('|'));
  form->chk2->SetItems({"3.2|" + code + "      x"});
  form->chk2->SetChecked(0, true);
  Click(form->LumBitBtn2);
  const auto sent = testing::LastRequest(h, 6422);
  EXPECT_EQ(sent.at("vc_stock_code"), code);
  EXPECT_EQ(sent.at("l_min_value"), "2.7");
  EXPECT_EQ(sent.at("l_max_value"), "3.7");
  EXPECT_EQ(sent.count("l_op_code"), 0u);  // no operator header
  EXPECT_FALSE(form->Panel4->isVisible());
}

TEST_F(BondProfit, AFailedBondIsShownAndTheLoopGoesOn) {
  // Two bonds: the first at par with a 5% coupon, so an interval of 10-20%
  // has no root for it; the second a zero-coupon bond at 80 two years from
  // its end (11.8%).
  const auto items = form->chk1->Items();
  ASSERT_GE(items.size(), 2u);
  const std::string first = items[0].substr(0, items[0].find('|'));
  const std::string second = items[1].substr(0, items[1].find('|'));
  {
    auto db = mwdb::Database::Open(mw.Dir());
    mwdb::Exec(db.Handle(),
               "update viduzezad2__bondproperty set en_interest = 0, en_year_rate = 0.05 where vc_stock_code = '" +
                   first + "'; update viduzezad2__stockcodes set en_last_price = 100 where vc_stock_code = '" + first +
                   "'; update viduzezad2__bondproperty set en_interest = 0, en_year_rate = 0, l_end_date = (select l_init_date + 20000 from "
                   "viduzezad2__systeminfo) where vc_stock_code = '" +
                   second + "'; update viduzezad2__stockcodes set en_last_price = 80 where vc_stock_code = '" +
                   second + "'; delete from viduzezad2__tempdatonggz2");
  }
  form->chk1->SetChecked(0, true);
  form->chk1->SetChecked(1, true);
  form->LumEdit1->SetText("10");
  form->LumEdit2->SetText("20");
  Click(form->LumBitBtn1);
  EXPECT_EQ(Requests(6422), 2);
  ASSERT_EQ(h.messages.Texts().size(), 1u);
  EXPECT_NE(h.messages.Texts()[0].find("收益率不在区间内"), std::string::npos) << h.messages.Texts()[0];
  // The second bond's yield is in the grid and in the rated list.
  ASSERT_EQ(form->dxlBondProfit->GetCount(), 1);
  EXPECT_EQ(form->dxlBondProfit->GetFieldByName(0, "vc_stock_code"), second);
  ASSERT_EQ(form->chk2->Items().size(), 1u);
  EXPECT_NE(form->chk2->Items()[0].find("|" + second + "      "), std::string::npos);
}

}  // namespace
}  // namespace lum
