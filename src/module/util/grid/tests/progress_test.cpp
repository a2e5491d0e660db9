// The progress box: texts, the confirmed and the cancelled stop, and its
// picture.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "host/controls/grid/run_guard.h"
#include "host/message_box.h"
#include "module/util/grid/comm_progress.h"

namespace lum {
namespace {

TEST(CommProgress, ShowsTextsAndAConfirmedStopEndsTheRun) {
  // Recording messages captures each question, so its texts and buttons can be checked and answers
  // queued.
  TRecordingMessages messages;
  ShowProgress("正在冻结第 1 条", "共 3 条");
  TfrmCommProgressX* box = ProgressBox();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->windowTitle(), QStringLiteral("通讯状态显示"));
  EXPECT_EQ(box->Panel()->text(), QStringLiteral("正在冻结第 1 条"));
  EXPECT_EQ(box->Caption2()->text(), QStringLiteral("共 3 条"));
  QDir().mkpath(QStringLiteral(LUM_PICTURES));
  EXPECT_TRUE(box->grab().save(QStringLiteral(LUM_PICTURES "/progress_box.png")));

  QWidget window;
  // A started TRunGuard shows that a confirmed stop reaches guards that the box holds no reference
  // to.
  TRunGuard guard(&window, {});
  ASSERT_TRUE(guard.Started());
  QTest::mouseClick(box->StopButton(), Qt::LeftButton);  // no answer queued: Cancel
  EXPECT_FALSE(ProgressStopped());
  EXPECT_FALSE(guard.StopRequested());
  // Ok is queued only before the second click, so the first question is refused and the second
  // confirmed.
  messages.Answer(MsgResult::Ok);
  QTest::mouseClick(box->StopButton(), Qt::LeftButton);
  EXPECT_TRUE(ProgressStopped());
  EXPECT_TRUE(guard.StopRequested());
  EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"确定要停止吗", "确定要停止吗"}));
  EXPECT_EQ(messages.Entries()[0].buttons, MsgButtons::OkCancel);

  ShowProgress("正在冻结第 2 条");  // after a stop the panel keeps its text
  EXPECT_EQ(box->Panel()->text(), QStringLiteral("正在冻结第 1 条"));
  // Freeing the box resets both the pointer and the stop flag.
  HideProgress();
  EXPECT_EQ(ProgressBox(), nullptr);
  EXPECT_FALSE(ProgressStopped());
}

}  // namespace
}  // namespace lum
