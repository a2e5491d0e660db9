// The asset group initialisation window against the middleware on a fresh
// demo database: the operator's groups, what a click loads, and the
// initialisation with its question.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include "host/message_box.h"
#include "middleware_fixture.h"
#include "module/refdata/tests/refdata_support.h"
#include "module/windows/review/asset_group_info.h"
#include "module/windows/tests/window_test_support.h"

namespace lum {
namespace {

// The list text for operator 1001, compared with its corpus entry.
TEST(AssetGroupInfoSql, ListMatchesTheCorpus) {
  EXPECT_EQ(AssetGroupListSql(1001), testing::ReadCorpus()["asset_group_list"]);
}

class AssetGroupInfo : public ::testing::Test {
 protected:
  // mw is declared first, so its port is ready when h is built from it.
  AssetGroupInfo() : h(mw.Port()) {
    form = new TfrmAssetGroupInfo;
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
  }
  ~AssetGroupInfo() override { delete form; }
  // Makes the group's line current and clicks it; false without the line.
  bool Pick(const std::string& group) {
    for (int r = 0; r < form->dxtlAssetGroup->GetCount(); ++r)
      if (form->dxtlAssetGroup->GetFieldByName(r, "l_assetgroup_id") == group) {
        form->dxtlAssetGroup->SetCurrentLine(r);
        // Calls the click handler directly once the line is current, without a mouse event.
        form->dxtlAssetGroupClick(form->dxtlAssetGroup);
        return true;
      }
    return false;
  }
  // The vc_info text of the group's line, or empty when the group is not listed.
  std::string Info(const std::string& group) {
    for (int r = 0; r < form->dxtlAssetGroup->GetCount(); ++r)
      if (form->dxtlAssetGroup->GetFieldByName(r, "l_assetgroup_id") == group)
        return form->dxtlAssetGroup->GetFieldByName(r, "vc_info");
    return {};
  }
  int Requests(std::int32_t fn) {
    int n = 0;
    for (const auto& r : h.sent) n += r.functionNo == fn;
    return n;
  }

  testing::MiddlewareFixture mw;
  testing::RefdataHarness h;
  QPointer<TfrmAssetGroupInfo> form;
};

TEST_F(AssetGroupInfo, ListsTheOperatorsGroupsAndLoadsOnlyGeneratedOnes) {
  // Counts operator 1001's groups straight from the view, so the grid's line count can be compared
  // with it.
  const auto mine = testing::Rows(" select n = count(*) from viduzezad2..vopassetgroup where l_op_code = 1001 ");
  EXPECT_EQ(std::to_string(form->dxtlAssetGroup->GetCount()), mine.at(0).at("n"));
  ASSERT_EQ(Info("3"), "未生成");
  ASSERT_TRUE(Pick("3"));
  // A group still marked 未生成 sends neither 6528 nor 6361 and leaves the asset grid empty.
  EXPECT_EQ(Requests(6528) + Requests(6361), 0);
  EXPECT_EQ(form->dxtlAsset->GetCount(), 0);

  ASSERT_EQ(Info("1"), "已生成");
  ASSERT_TRUE(Pick("1"));
  EXPECT_TRUE(h.messages.Texts().empty()) << h.messages.Texts()[0];
  // A generated group is loaded by 6528, which carries the group's id.
  EXPECT_EQ(testing::LastRequest(h, 6528).at("vc_assetgroup_id"), "1");
  ASSERT_EQ(form->dxtlAsset->GetCount(), 1);
  EXPECT_FALSE(form->dxtlAsset->GetFieldByName(0, "en_total_asset").empty());
  EXPECT_GT(form->dxtlStock->GetCount(), 0);
}

TEST_F(AssetGroupInfo, InitialisingAsksOnlyForAGeneratedGroup) {
  // A new group: no question, then "已生成" after the reload.
  ASSERT_TRUE(Pick("3"));
  QTest::mouseClick(form->hbtnCreateInfo, Qt::LeftButton);
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"资产组初始化完成"});
  EXPECT_EQ(Info("3"), "已生成");
  const auto stored = testing::Rows(" select n = count(*) from lumwinhis2..assetgroupasset where l_assetgroup_id = 3 ");
  // One asset row is stored for group 3 in the history table.
  EXPECT_EQ(stored.at(0).at("n"), "1");

  // A generated group: Cancel sends nothing, OK initialises again.
  h.messages.Clear();
  // Counted first, so the checks below are relative to the 6362 requests already sent.
  const int sent = Requests(6362);
  ASSERT_TRUE(Pick("1"));
  QTest::mouseClick(form->hbtnCreateInfo, Qt::LeftButton);
  // With no OK queued, the question is the only message and no 6362 goes out.
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"该资产组已经初始化，是否重新初始化"});
  EXPECT_EQ(Requests(6362), sent);
  h.messages.Clear();
  // Queuing OK before the next click lets the initialisation run once more.
  h.messages.Answer(MsgResult::Ok);
  QTest::mouseClick(form->hbtnCreateInfo, Qt::LeftButton);
  EXPECT_EQ(h.messages.Texts().back(), "资产组初始化完成");
  EXPECT_EQ(Requests(6362), sent + 1);
}

}  // namespace
}  // namespace lum
