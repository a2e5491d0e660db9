/*
 * Tests the Qt-backed message service. Each test installs a TQtMessages, arms an Answerer, then
 * calls the message API. The call blocks in a modal box, and the Answerer's zero-delay timer runs
 * inside that box's event loop. The timer records what the box showed and clicks the chosen
 * button, so the test can compare the title, text, icon and button texts afterwards.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "host/controls/host_ui.h"
#include "host/controls/qt_messages.h"

namespace lum {
namespace {

// Answers the next modal box with `button` and records what it showed.
struct Answerer {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
  // Only the button list is cleared. If no box appears, title, text and icon keep the values from
  // the previous box.
  void Arm(QMessageBox::StandardButton button) {
    buttons.clear();
    QTimer::singleShot(0, [this, button] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // With no active modal widget when the timer fires, nothing is recorded and no button is
      // clicked.
      if (!box) return;
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      for (auto* b : box->buttons()) buttons << b->text();
      box->button(button)->click();
    });
  }
};

TEST(QtMessages, ShowsModalBoxesTitledByTheMainWindow) {
  QWidget main;
  main.setWindowTitle("委托资产管理");
  TQtMessages messages(&main);
  Answerer a;

  a.Arm(QMessageBox::Ok);
  // Each "\r" in the text comes back as "\n" in the box, so "\r\r" shows as a blank line before
  // the serial number.
  EXPECT_EQ(Messages().Show(MsgKind::Information, "操作成功！     \r\r流水号17", MsgButtons::Ok, {}), MsgResult::Ok);
  // With no caption given, the box takes the main window's title.
  EXPECT_EQ(a.title, "委托资产管理");
  EXPECT_EQ(a.text, "操作成功！     \n\n流水号17");
  EXPECT_EQ(a.icon, QMessageBox::Information);

  a.Arm(QMessageBox::No);
  EXPECT_FALSE(AskYesNo("是否真的确认？", "确认"));
  // A caption passed to AskYesNo replaces the main window's title.
  EXPECT_EQ(a.title, "确认");
  EXPECT_EQ(a.buttons.size(), 2);

  a.Arm(QMessageBox::Yes);
  EXPECT_EQ(Messages().Show(MsgKind::Information, "已复核", MsgButtons::Yes, {}), MsgResult::Yes);
  // MsgButtons::Yes gives a single button, against the two of a Yes/No question.
  EXPECT_EQ(a.buttons.size(), 1);

  a.Arm(QMessageBox::Ok);
  EXPECT_TRUE(AskOkCancel("继续？"));
  a.Arm(QMessageBox::Ok);
  ShowErrorBox("取表信息出错：");
  EXPECT_EQ(a.icon, QMessageBox::Critical);
}

TEST(QtMessages, StandardButtonsReadChineseOnceQtsTextsAreLoaded) {
  // This needs Qt's installed translations; the failure message names the package to install.
  ASSERT_TRUE(InstallQtTranslations()) << "qt6-translations-l10n is missing";
  TQtMessages messages;
  Answerer a;
  a.Arm(QMessageBox::No);
  AskYesNo("是否真的确认？");
  ASSERT_EQ(a.buttons.size(), 2);
  // The button order is not fixed, so either of the two may read "是".
  EXPECT_TRUE(a.buttons[0].startsWith("是") || a.buttons[1].startsWith("是")) << a.buttons.join(",").toStdString();
  a.Arm(QMessageBox::Cancel);
  AskOkCancel("继续？");
  EXPECT_TRUE(a.buttons.join(",").contains("取消")) << a.buttons.join(",").toStdString();
}

TEST(QtMessages, RestoresThePreviousServiceWhenGone) {
  TRecordingMessages recording;
  { TQtMessages messages; }
  ShowInfoBox("记录");
  EXPECT_EQ(recording.Texts(), std::vector<std::string>{"记录"});
  // A one-button Yes box answers Yes without a queued answer.
  EXPECT_EQ(Messages().Show(MsgKind::Information, "已复核", MsgButtons::Yes, {}), MsgResult::Yes);
}

}  // namespace
}  // namespace lum
