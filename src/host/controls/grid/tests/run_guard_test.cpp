// The run guard: a second click during a run starts nothing, a close during
// a run ends the loop after the current record and then closes the window,
// and a second exclusive run in another window is refused.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "host/controls/grid/run_guard.h"
#include "host/message_box.h"

namespace lum {
namespace {

// A window whose button runs a loop of `records` records, pumping after
// each; `step` runs inside the loop after record `at`.
class LoopWindow : public QWidget {
 public:
  explicit LoopWindow(int records) : records_(records) {
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    start = new QPushButton(QStringLiteral("开始"), this);
    layout->addWidget(start);
    connect(start, &QPushButton::clicked, this, [this] { Run(); });
  }
  void Run() {
    ++runs;
    TRunGuard guard(this, {start});
    if (!guard.Started()) return;
    for (int record = 0; record < records_; ++record) {
      ++done;
      if (onRecord) onRecord(record);
      if (!guard.Pump()) break;
    }
    finishedStopped = guard.StopRequested();
  }
  QPushButton* start;
  std::function<void(int)> onRecord;
  int runs = 0;
  int done = 0;
  bool finishedStopped = false;

 private:
  int records_;
};

TEST(RunGuard, ASecondClickDuringARunStartsNothing) {
  TRecordingMessages messages;
  auto* window = new LoopWindow(3);
  window->show();
  window->onRecord = [&](int record) {
    if (record == 0) QTest::mouseClick(window->start, Qt::LeftButton);
  };
  QTest::mouseClick(window->start, Qt::LeftButton);
  EXPECT_EQ(window->runs, 1);
  EXPECT_EQ(window->done, 3);
  EXPECT_TRUE(window->start->isEnabled());
  delete window;
}

TEST(RunGuard, ACloseDuringARunEndsAfterTheCurrentRecordThenTheWindowIsGone) {
  TRecordingMessages messages;
  QPointer<LoopWindow> window = new LoopWindow(10);
  window->show();
  window->onRecord = [&](int record) {
    if (record == 1) window->close();
    EXPECT_TRUE(window->isVisible());  // refused during the run
  };
  window->Run();
  ASSERT_TRUE(window);  // deleted only later, by the event loop
  EXPECT_EQ(window->done, 2);
  EXPECT_TRUE(window->finishedStopped);
  EXPECT_FALSE(window->isVisible());
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(window);
}

TEST(RunGuard, AnExclusiveRunInASecondWindowIsRefused) {
  TRecordingMessages messages;
  LoopWindow first(3), second(3);
  first.setAttribute(Qt::WA_DeleteOnClose, false);
  second.setAttribute(Qt::WA_DeleteOnClose, false);
  first.onRecord = [&](int record) {
    if (record == 0) second.Run();
    if (record == 1) {
      TRunGuard wait(&second, {}, false);  // a lock wait only protects its window
      EXPECT_TRUE(wait.Started());
    }
  };
  first.Run();
  EXPECT_EQ(first.done, 3);
  EXPECT_EQ(second.runs, 1);
  EXPECT_EQ(second.done, 0);
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"已有批量操作正在进行，请稍后再试！"});
  EXPECT_FALSE(TRunGuard::ExclusiveRunning());
  second.Run();
  EXPECT_EQ(second.done, 3);
}

TEST(RunGuard, StopOfAllEndsTheRun) {
  LoopWindow window(5);
  window.setAttribute(Qt::WA_DeleteOnClose, false);
  window.onRecord = [](int record) {
    if (record == 2) TRunGuard::RequestStopOfAll();
  };
  window.Run();
  EXPECT_EQ(window.done, 3);
  EXPECT_TRUE(window.finishedStopped);
}

TEST(RunGuard, ACloseDuringALockWaitCompletesWhenTheWaitIsReleased) {
  QPointer<LoopWindow> window = new LoopWindow(1);
  window->show();
  {
    std::function<void()> wait = TRunGuard::WaitStep(window, {window->start});
    wait();
    EXPECT_FALSE(window->start->isEnabled());
    window->close();
    wait();  // the operation keeps waiting; the window stays
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
  }
  ASSERT_TRUE(window);
  EXPECT_FALSE(window->isVisible());
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(window);
}

}  // namespace
}  // namespace lum
