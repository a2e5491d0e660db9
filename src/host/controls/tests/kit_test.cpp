// The kit's controls, dialogs and services beyond the basic inputs, each
// driven through the form protocol on an offscreen window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

#include "host/controls/controls.h"
#include "host/controls/dialogs.h"
#include "host/controls/host_ui.h"
#include "host/controls/page_control.h"
#include "protocol/error.h"

namespace lum {
namespace {

// Tests of focus and keys need an active window, so this waits for one. An ASSERT in a void helper
// returns only from the helper, not from the test.
void Activate(QWidget* w) {
  w->show();
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

// Leaving an edit runs its checks. A refusal shows one box and keeps the focus; an accepted text
// lets the click move the focus to other.
TEST(Kit, EditMessagesRangeOfStringsAndWholeNumbers) {
  TRecordingMessages boxes;
  TLumForm form;
  auto* layout = new QVBoxLayout(&form);
  auto* text = new TLumEdit;
  text->SetCaption("发生数量");
  text->SetMax(100);
  auto* date = new TLumEdit;
  date->SetKind(TEditKind::Date);
  // SetCheckMessage replaces the text and kind of the box for one check, here the Kind check,
  // shown as a Warning.
  date->SetCheckMessage(TEditCheck::Kind, "首次买入日期应为日期！", MsgKind::Warning);
  auto* other = new TLumEdit;
  for (QWidget* w : std::initializer_list<QWidget*>{text, date, other}) layout->addWidget(w);
  Activate(&form);

  const struct {
    TLumEdit* edit;
    const char* text;
    std::vector<std::string> shown;
    MsgKind kind;
  } cases[] = {{text, "100.5", {"发生数量不能大于100！"}, MsgKind::Error},
               {text, "备注文字", {}, MsgKind::Error},  // not a number: no range
               {date, "2025-1-1", {"首次买入日期应为日期！"}, MsgKind::Warning}};
  for (const auto& c : cases) {
    boxes.Clear();
    c.edit->setFocus();
    c.edit->SetText(c.text);
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_EQ(boxes.Texts(), c.shown) << c.text;
    EXPECT_EQ(other->hasFocus(), c.shown.empty()) << c.text;
    if (!c.shown.empty()) {
      EXPECT_EQ(boxes.Entries()[0].kind, c.kind);
    }
  }
  // With the kind check off, the bad date no longer holds the focus.
  date->SetKindCheck(false);
  date->setFocus();
  QTest::mouseClick(other, Qt::LeftButton);
  EXPECT_TRUE(other->hasFocus());

  other->SetCaption("份额");
  // GetAsInteger reads whole values even with a zero fraction, like -7.0, but throws on 12.7
  // rather than truncating.
  for (const auto& [input, expected] : std::vector<std::pair<const char*, std::int32_t>>{{"12", 12}, {"-7.0", -7}}) {
    other->SetText(input);
    EXPECT_EQ(other->GetAsInteger(), expected);
  }
  other->SetText("12.7");
  try {
    other->GetAsInteger();
    FAIL() << "a fraction was truncated";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "份额必须是整数！");
  }
}

// An amount beyond the currency range is refused when the edit is left,
// the box shown and the focus kept, and never read by GetAsFloat; within
// the range it leaves and reads.
TEST(Kit, CurrencyEditsRefuseAmountsBeyondTheCurrencyRange) {
  TRecordingMessages boxes;
  TLumForm form;
  auto* layout = new QVBoxLayout(&form);
  // bare is a Currency edit with no range and is still held to the currency bound. bounded keeps
  // the default kind and is given only a max.
  auto* bare = new TLumEdit;
  bare->SetKind(TEditKind::Currency);
  bare->SetCaption("金额：");
  auto* bounded = new TLumEdit;
  bounded->SetCaption("发生金额");
  bounded->SetMax(10000000000.01);
  auto* other = new TLumEdit;
  for (QWidget* w : std::initializer_list<QWidget*>{bare, bounded, other}) layout->addWidget(w);
  Activate(&form);

  const struct {
    TLumEdit* edit;
    const char* text;
    const char* shown;  // "" = accepted
  } cases[] = {{bare, "922337203685477.5", ""},
               {bare, "922337203685478", "金额不能大于922337203685477.5807！"},
               {bare, "-922337203685478", "金额不能小于-922337203685477.5807！"},
               {bounded, "1e20", "发生金额不能大于10000000000.01！"},
               {bounded, "-1e20", "发生金额不能小于-922337203685477.5807！"},
               {bounded, "10000000000.01", ""}};
  for (const auto& c : cases) {
    boxes.Clear();
    c.edit->setFocus();
    c.edit->SetText(c.text);
    QTest::mouseClick(other, Qt::LeftButton);
    // An empty shown string marks an accepted text.
    const bool refused = *c.shown != 0;
    EXPECT_EQ(boxes.Texts(), refused ? std::vector<std::string>{c.shown} : std::vector<std::string>{}) << c.text;
    EXPECT_EQ(c.edit->hasFocus(), refused) << c.text;
    if (refused) {
      try {
        // Only bare must throw here. For bounded, any throw must carry the shown message, and its
        // 1e20 read is checked separately below.
        c.edit->GetAsFloat();
        if (c.edit == bare) ADD_FAILURE() << "read beyond the currency range: " << c.text;
      } catch (const Error& e) {
        EXPECT_STREQ(e.what(), c.shown) << c.text;
      }
    }
  }
  bounded->SetText("1e20");
  EXPECT_THROW(bounded->GetAsFloat(), Error);
}

TEST(Kit, SortedComboOrdersItsItemsAndKeepsTheSelection) {
  TLumComboBox combo;
  // Passing true selects the first item as given, 3, and turning sorting on keeps that selection.
  combo.SetItems({"3|丙", "1|甲", "2|乙"}, true);
  EXPECT_EQ(combo.GetAsString(), "3");
  combo.SetSorted(true);
  EXPECT_EQ(combo.Items(), (std::vector<std::string>{"1|甲", "2|乙", "3|丙"}));
  EXPECT_EQ(combo.GetAsString(), "3");  // still selected
  // In a sorted combo, SetItems selects the first item in sorted order, compared
  // case-insensitively, so A precedes b.
  combo.SetItems({"b|x", "A|y", "c|z"}, true);
  EXPECT_EQ(combo.GetAsString(), "A");  // first in sorted order, case ignored
  // AddItem inserts in sorted order, putting 0 first, and the selection stays on A.
  combo.AddItem("0|w");
  EXPECT_EQ(combo.Item(0), "0|w");
  EXPECT_EQ(combo.GetAsString(), "A");
}

TEST(Kit, CheckListBoxGivesTheTickedValues) {
  TLumCheckListBox list;
  list.SetItems({"1|国债", "2|企业债", "3|可转债"});
  // The list row shows only the caption.
  EXPECT_EQ(list.item(1)->text().toStdString(), "企业债");
  Activate(&list);
  list.setCurrentRow(2);
  // Space ticks the current row from the keyboard, and SetChecked ticks another in code; both
  // count.
  QTest::keyClick(list.viewport(), Qt::Key_Space);
  list.SetChecked(0, true);
  EXPECT_EQ(list.CheckedValues(), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(list.GetFItems(), "1,3");
  // Reloading the items drops all ticks.
  list.SetItems(list.Items());
  EXPECT_EQ(list.GetFItems(), "");
}

// A dialog with an amount and OK/Cancel buttons, answered by scripts.
struct AmountDialog : TLumDialog {
  // Children go into Body(). ok is the confirm button, so a click first runs the form's checks.
  // cancel is the one Escape presses.
  AmountDialog() {
    SetCaption("金额");
    auto* layout = new QVBoxLayout(Body());
    amount = new TLumEdit;
    amount->SetCaption("金额");
    amount->SetKind(TEditKind::Numeric);
    amount->SetAllowEmpty(false);
    ok = new TLumBitBtn("确定");
    ok->SetConfirm(true);
    cancel = new TLumBitBtn("取消");
    cancel->SetCancel(true);
    for (QWidget* w : std::initializer_list<QWidget*>{amount, ok, cancel}) layout->addWidget(w);
    // Counts only clicks that passed the checks and reached the handler.
    ok->OnClick = [this](QWidget*) { ++confirmed; };
  }
  TLumEdit* amount;
  TLumBitBtn* ok;
  TLumBitBtn* cancel;
  int confirmed = 0;
};

TEST(Kit, DialogsConfirmWithTheFormsChecksAndAnswerThroughTheRunner) {
  TRecordingMessages boxes;
  TScriptedDialogs dialogs;
  AmountDialog dialog;
  // The script runs while Execute waits modally. Each Answer serves one Execute call.
  dialogs.Answer([&](TLumDialog&) {
    QTest::mouseClick(dialog.ok, Qt::LeftButton);  // empty: refused, stays open
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.amount->hasFocus());
    dialog.amount->SetText("12.5");
    QTest::mouseClick(dialog.ok, Qt::LeftButton);
  });
  // The empty amount refused the first click with one box. The second click confirmed, so the
  // handler ran once and Execute gave Ok.
  EXPECT_EQ(dialog.Execute(), TModalResult::Ok);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"金额不能为空！"});
  EXPECT_EQ(dialog.confirmed, 1);

  dialogs.Answer([&](TLumDialog&) {
    dialog.amount->setFocus();
    dialog.amount->SetText("abc");
    QTest::keyClick(dialog.amount, Qt::Key_Escape);  // presses Cancel, no checks
  });
  EXPECT_EQ(dialog.Execute(), TModalResult::Cancel);
  // A handler that throws Error keeps the dialog open and shows the error's text in a box. The
  // script then ends, so Execute gives Cancel.
  dialog.ok->OnClick = [](QWidget*) { throw Error("复核密码错误"); };
  dialogs.Answer([&](TLumDialog&) {
    dialog.amount->SetText("1");
    QTest::mouseClick(dialog.ok, Qt::LeftButton);  // the handler refuses: stays open
    EXPECT_TRUE(dialog.isVisible());
  });
  EXPECT_EQ(dialog.Execute(), TModalResult::Cancel);
  EXPECT_EQ(dialog.Execute(), TModalResult::Cancel);  // no script: cancelled
  // Every Execute, scripted or not, is recorded by caption: four calls in all.
  EXPECT_EQ(dialogs.Captions(), (std::vector<std::string>(4, "金额")));
  EXPECT_EQ(boxes.Texts().back(), "复核密码错误");
}

TEST(Kit, FileDialogServiceAnswersFromTheScript) {
  EXPECT_EQ(FileDialogs().OpenFile("打开", "DBF 文件 (*.dbf)", "/tmp"), "");  // none installed
  TScriptedFileDialogs files;
  // One queued answer serves one OpenFile, and the next call gets an empty path.
  files.Answer("/data/batch.dbf");
  EXPECT_EQ(FileDialogs().OpenFile("打开批量文件", "DBF 文件 (*.dbf)", "/data"), "/data/batch.dbf");
  EXPECT_EQ(FileDialogs().OpenFile("打开批量文件", "", ""), "");
  // Only calls made while files is installed are recorded, so the first call is not among them.
  ASSERT_EQ(files.Requests().size(), 2u);
  EXPECT_EQ(files.Requests()[0].caption, "打开批量文件");
  EXPECT_EQ(files.Requests()[0].filter, "DBF 文件 (*.dbf)");
}

// Switching tabs by mouse or Ctrl+Tab counts as leaving the focused edit, so its checks can block
// the switch. Only when they pass do OnValidate and then OnExit run.
TEST(Kit, ChangingThePageIsALeaveOfTheFocusedInput) {
  TRecordingMessages boxes;
  TLumForm form;
  auto* pages = new TLumPageControl;
  auto* first = new QWidget;
  auto* amount = new TLumEdit(first);
  amount->SetCaption("数量");
  amount->SetAllowEmpty(false);
  std::vector<std::string> events;
  amount->OnValidate = [&](QWidget*, bool&) { events.push_back("validate"); };
  amount->OnExit = [&](QWidget*) { events.push_back("exit"); };
  pages->addTab(first, "单笔");
  pages->addTab(new TLumEdit, "批量");
  (new QVBoxLayout(&form))->addWidget(pages);
  Activate(&form);
  amount->setFocus();
  QTabBar* tabs = pages->tabBar();
  const QPoint second = tabs->tabRect(1).center();

  QTest::mouseClick(tabs, Qt::LeftButton, {}, second);
  EXPECT_EQ(pages->ActivePage(), 0);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"数量不能为空！"});
  QTest::keyClick(amount, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(pages->ActivePage(), 0);
  EXPECT_TRUE(amount->hasFocus());

  amount->SetText("5");
  QTest::mouseClick(tabs, Qt::LeftButton, {}, second);
  EXPECT_EQ(pages->ActivePage(), 1);
  EXPECT_EQ(events, (std::vector<std::string>{"validate", "exit"}));
  pages->SetActivePage(0);  // in code: no leave
  EXPECT_EQ(events.size(), 2u);
}

TEST(Kit, FormsShowTheirBorderRunOnShowClearAndCloseThemselves) {
  QMdiArea area;
  SetMdiArea(&area);
  area.resize(900, 700);
  Activate(&area);
  auto* form = new TLumForm;
  // A Dialog border gives the frame a minimize button and system menu but no maximize, and fixes
  // the size.
  form->SetBorderStyle(TBorderStyle::Dialog);
  form->resize(565, 429);
  auto* layout = new QVBoxLayout(form);
  auto* edit = new TLumEdit;
  auto* echo = new TLumStaticText("100.000");
  auto* caption = new QLabel(QStringLiteral("当前数量"));
  auto* typed = new QComboBox;
  typed->setEditable(true);
  typed->setEditText(QStringLiteral("手输"));
  auto* cancel = new TLumBitBtn("取消");
  cancel->SetCancel(true);
  for (QWidget* w : std::initializer_list<QWidget*>{edit, echo, caption, typed, cancel}) layout->addWidget(w);
  int shown = 0, cancels = 0;
  // OnShow runs once when the form is shown in the area and may set the first focus.
  form->OnShow = [&](QWidget*) {
    ++shown;
    edit->setFocus();
  };
  cancel->OnClick = [&](QWidget*) { ++cancels; };
  QPointer<TLumForm> alive(form);
  auto* frame = qobject_cast<QMdiSubWindow*>(ShowAsMdiChild(form));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(shown, 1);
  const Qt::WindowFlags flags = frame->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(form->minimumSize(), form->maximumSize());  // a fixed border

  edit->SetText("12");
  // ClearEdits empties only the kit's edits, and ClearStaticTexts only TLumStaticText. A plain
  // QLabel and a plain editable QComboBox keep their text.
  form->ClearEdits();
  form->ClearStaticTexts();
  EXPECT_EQ(edit->Text(), "");
  EXPECT_EQ(echo->Caption(), "");
  EXPECT_EQ(caption->text(), QStringLiteral("当前数量"));  // a caption is no echo
  EXPECT_EQ(typed->currentText(), QStringLiteral("手输"));
  area.setActiveSubWindow(frame);
  auto* combo = new TLumComboBox;
  combo->SetItems({"1|甲", "2|乙"}, true);
  layout->addWidget(combo);
  combo->setFocus();
  combo->showPopup();
  ASSERT_NE(QApplication::activePopupWidget(), nullptr);
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);  // closes the list only
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(cancels, 0);
  // With the list shut, Escape in the edit presses the form's Cancel button once.
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_EQ(cancels, 1);

  // CloseWindow closes the subwindow, and the form is deleted later, which empties the area.
  form->CloseWindow();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
  EXPECT_TRUE(area.subWindowList().isEmpty());
  SetMdiArea(nullptr);
}

// The keys every window shares, in an MDI child of a main window whose menu
// bar uses the letter of the window's 确定.
TEST(Kit, FormKeysPressButtonsAheadOfTheMenuBarAndEscCloses) {
  QMainWindow main;
  // The menu title uses the same &O mnemonic as the 确定 button, so Alt+O has two candidates.
  main.menuBar()->addMenu(QStringLiteral("业务操作(&O)"))->addAction(QStringLiteral("260"));
  auto* area = new QMdiArea;
  main.setCentralWidget(area);
  SetMdiArea(area);
  main.resize(900, 700);
  Activate(&main);
  auto* form = new TLumForm;
  auto* layout = new QVBoxLayout(form);
  auto* edit = new TLumEdit;
  auto* ok = new TLumBitBtn("确定(&O)");
  auto* plain = new QPushButton(QStringLiteral("设置"));
  for (QWidget* w : std::initializer_list<QWidget*>{edit, ok, plain}) layout->addWidget(w);
  int oks = 0, plains = 0;
  ok->OnClick = [&](QWidget*) { ++oks; };
  QObject::connect(plain, &QPushButton::clicked, [&] { ++plains; });
  QPointer<TLumForm> alive(form);
  ShowAsMdiChild(form);

  // Return on the kit's button and keypad Enter on a plain QPushButton each click the focused
  // button.
  ok->setFocus();
  QTest::keyClick(ok, Qt::Key_Return);
  plain->setFocus();
  QTest::keyClick(plain, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(oks, 1);
  EXPECT_EQ(plains, 1);

  edit->setFocus();
  // Alt+O clicks the form's button rather than opening the menu and types no letter into the edit.
  // The click may come after a delay, so the loop waits up to about a second.
  QTest::keyClick(edit, Qt::Key_O, Qt::AltModifier);
  for (int i = 0; i < 100 && oks < 2; ++i) QTest::qWait(10);
  EXPECT_EQ(oks, 2);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);  // the menu stays shut
  EXPECT_EQ(edit->Text(), "");

  QTest::keyClick(edit, Qt::Key_Escape);  // no Cancel button: the window closes
  EXPECT_EQ(plains, 1);                    // a plain button is no Cancel button
  // Closing by Escape deletes the form later, so deferred deletes are flushed before the check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
  EXPECT_TRUE(area->subWindowList().isEmpty());
  SetMdiArea(nullptr);
}

}  // namespace
}  // namespace lum
