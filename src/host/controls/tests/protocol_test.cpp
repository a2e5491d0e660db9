// The validation protocol of the kit, driven by real clicks and keys on an
// offscreen form (clicks reach the window as real input does).
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QMessageBox>
#include <QTest>
#include <QWheelEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "host/controls/controls.h"
#include "host/controls/host_ui.h"
#include "host/controls/qt_messages.h"
#include "protocol/error.h"

namespace lum {
namespace {

class Protocol : public ::testing::Test {
 public:
  Protocol() {
    form = new TLumForm;
    auto* layout = new QVBoxLayout(form);
    amount = Add(layout, new TLumEdit);
    amount->SetCaption("发生数量");
    amount->SetKind(TEditKind::Numeric);
    amount->SetAllowEmpty(false);
    holder = Add(layout, new TLumComboBox);
    holder->SetAllowEmpty(false);
    holder->SetEmptyMessage("股东帐号不存在！！", MsgKind::Information);
    holder->SetItems({"A001", "A002", ""}, true);
    cost = Add(layout, new TLumEdit);
    cost->SetCaption("总 成 本");
    cost->SetAllowEmpty(false);
    hidden = Add(layout, new TLumEdit);
    hidden->SetAllowEmpty(false);
    hidden->hide();
    ok = Add(layout, new TLumBitBtn("确定"));
    ok->SetConfirm(true);
    cancel = Add(layout, new TLumBitBtn("取消"));
    cancel->SetCancel(true);
    ok->OnClick = [this](QWidget*) { ++okClicks; };
    cancel->OnClick = [this](QWidget*) { ++cancelClicks; };
    for (TLumInput* input : std::initializer_list<TLumInput*>{amount, holder, cost}) {
      input->OnValidate = [this](QWidget* sender, bool& accept) {
        validated.push_back(sender);
        accept = acceptAll;
      };
      input->OnExit = [this](QWidget* sender) { exited.push_back(sender); };
    }
    form->show();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
    amount->setFocus();
  }
  ~Protocol() override { delete form; }

  template <class W>
  W* Add(QVBoxLayout* layout, W* widget) {
    layout->addWidget(widget);
    return widget;
  }
  void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

  TRecordingMessages boxes;
  TLumForm* form;
  TLumEdit* amount;
  TLumComboBox* holder;
  TLumEdit* cost;
  TLumEdit* hidden;
  TLumBitBtn* ok;
  TLumBitBtn* cancel;
  int okClicks = 0;
  int cancelClicks = 0;
  bool acceptAll = true;
  std::vector<QWidget*> validated;
  std::vector<QWidget*> exited;
};

TEST_F(Protocol, BuiltInRefusalKeepsTheFocusAndSwallowsTheClick) {
  amount->SetText("12x");
  Click(ok);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"发生数量必须是数字！"});
  EXPECT_EQ(boxes.Entries()[0].kind, MsgKind::Error);
  EXPECT_TRUE(amount->hasFocus());
  EXPECT_EQ(okClicks, 0);
  EXPECT_TRUE(validated.empty());  // the built-in check comes first

  QTest::keyClick(amount, Qt::Key_Tab);
  EXPECT_TRUE(amount->hasFocus());
  EXPECT_EQ(boxes.Texts().size(), 2u);
}

TEST_F(Protocol, HandlerRefusalKeepsTheFocusAndSwallowsClickAndKeys) {
  amount->SetText("5");
  acceptAll = false;
  for (auto leave : {+[](Protocol* t) { t->Click(t->cost); }, +[](Protocol* t) { QTest::keyClick(t->amount, Qt::Key_Tab); },
                     +[](Protocol* t) { QTest::keyClick(t->amount, Qt::Key_Return); }}) {
    leave(this);
    EXPECT_TRUE(amount->hasFocus());
  }
  EXPECT_EQ(validated, (std::vector<QWidget*>{amount, amount, amount}));
  EXPECT_TRUE(exited.empty());
  EXPECT_TRUE(boxes.Texts().empty());
  // No box: the status bar gives the reason, until the value is accepted.
  EXPECT_EQ(StatusReason(), "发生数量无效");
  acceptAll = true;
  QTest::keyClick(amount, Qt::Key_Tab);
  EXPECT_TRUE(holder->hasFocus());
  EXPECT_EQ(StatusReason(), "");
}

TEST_F(Protocol, AcceptedLeaveRunsValidateThenExitAndIsNotRepeatedUntilChangedOrReset) {
  amount->SetText("5");
  Click(cost);
  EXPECT_TRUE(cost->hasFocus());
  EXPECT_EQ(validated, std::vector<QWidget*>{amount});
  EXPECT_EQ(exited, std::vector<QWidget*>{amount});

  cost->SetText("1");
  Click(amount);
  Click(cost);
  EXPECT_EQ(validated, (std::vector<QWidget*>{amount, cost}));  // amount unchanged: not again
  EXPECT_EQ(exited.size(), 3u);                                  // but its exit runs

  Click(amount);
  amount->Reset();
  Click(cost);
  QTest::keyClicks(cost, "0");
  Click(amount);
  EXPECT_EQ(validated, (std::vector<QWidget*>{amount, cost, amount, cost}));
}

TEST_F(Protocol, EnterAndTabMoveInTabOrderAfterValidation) {
  amount->SetText("5");
  QTest::keyClick(amount, Qt::Key_Return);
  EXPECT_TRUE(holder->hasFocus());
  QTest::keyClick(holder, Qt::Key_Tab);
  EXPECT_TRUE(cost->hasFocus());
  QTest::keyClick(cost, Qt::Key_Backtab);
  EXPECT_TRUE(boxes.Texts() == std::vector<std::string>{"总成本不能为空！"});
  EXPECT_TRUE(cost->hasFocus());
  cost->SetText("x");
  QTest::keyClick(cost, Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_TRUE(holder->hasFocus());
  EXPECT_EQ(validated, (std::vector<QWidget*>{amount, holder, cost}));
}

TEST_F(Protocol, ConfirmRunsBuiltInChecksOfPendingControlsInTabOrderOnly) {
  amount->SetText("5");
  holder->SetItemIndex(2);  // the empty holder
  Click(ok);
  // amount was left by the click and validated fully; the others only checked
  EXPECT_EQ(validated, std::vector<QWidget*>{amount});
  ASSERT_EQ(boxes.Entries().size(), 1u);
  EXPECT_EQ(boxes.Entries()[0].text, "股东帐号不存在！！");
  EXPECT_EQ(boxes.Entries()[0].kind, MsgKind::Information);
  EXPECT_TRUE(holder->hasFocus());
  EXPECT_EQ(okClicks, 0);

  holder->SetItemIndex(0);
  Click(ok);
  EXPECT_EQ(boxes.Texts().back(), "总成本不能为空！");
  EXPECT_TRUE(cost->hasFocus());

  cost->SetText("1000");  // the hidden empty edit is not checked
  Click(ok);
  EXPECT_EQ(okClicks, 1);
  EXPECT_EQ(boxes.Entries().size(), 2u);
  EXPECT_EQ(validated, (std::vector<QWidget*>{amount, holder, cost}));  // each left by a click
}

TEST_F(Protocol, CancelAndOtherWindowsNeitherValidateNorSwallow) {
  amount->SetText("not a number");
  Click(cancel);
  EXPECT_EQ(cancelClicks, 1);

  amount->setFocus();
  TLumForm other;
  auto* elsewhere = new TLumEdit(&other);
  other.show();
  Click(elsewhere);
  EXPECT_TRUE(elsewhere->hasFocus());
  EXPECT_TRUE(boxes.Texts().empty());
  EXPECT_TRUE(validated.empty());
}

TEST_F(Protocol, AssignmentsInCodeFireNoValidateAndNoComboChange) {
  int comboChanges = 0, editChanges = 0;
  holder->OnChange = [&](QWidget*) { ++comboChanges; };
  amount->OnChange = [&](QWidget* sender) { editChanges += sender == amount; };
  holder->SetItems({"B1", "B2"}, true);
  holder->SetItemIndex(1);
  holder->setCurrentIndex(0);
  amount->SetText("7");
  amount->setText("8");
  EXPECT_EQ(comboChanges, 0);
  EXPECT_EQ(editChanges, 2);
  EXPECT_TRUE(validated.empty());

  holder->setFocus();
  QTest::keyClick(holder, Qt::Key_Down);
  EXPECT_EQ(comboChanges, 1);
  EXPECT_EQ(holder->GetAsString(), "B2");
}

TEST_F(Protocol, ExceptionsInHandlersAreShownAndRefuse) {
  amount->SetText("5");
  amount->OnValidate = [](QWidget*, bool&) { throw Error("取表信息出错：连接中断"); };
  Click(cost);
  EXPECT_TRUE(amount->hasFocus());
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"取表信息出错：连接中断"});

  amount->OnValidate = nullptr;
  cost->SetText("1");
  ok->OnClick = [](QWidget*) { throw std::runtime_error("boom"); };
  Click(ok);
  EXPECT_EQ(boxes.Texts().back(), "boom");
}

TEST_F(Protocol, HandlerMayOpenAModalBoxWithoutValidatingTwice) {
  TQtMessages dialogs(form);
  int boxesSeen = 0;
  amount->SetText("5");
  amount->OnValidate = [&](QWidget*, bool&) {
    QTimer::singleShot(0, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        ++boxesSeen;
        box->button(QMessageBox::Ok)->click();
      }
    });
    ShowInfoBox("已读取持仓");
    validated.push_back(amount);
  };
  cost->SetText("1");
  Click(ok);
  EXPECT_EQ(boxesSeen, 1);
  EXPECT_EQ(validated, std::vector<QWidget*>{amount});
  EXPECT_EQ(okClicks, 1);
}

// A wheel turn as the window system delivers it: to the window, at the
// point over `w`.
void Wheel(QWidget* w, int delta) {
  const QPoint local = w->rect().center();
  QWheelEvent turn(w->mapTo(w->window(), local), w->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w->window()->windowHandle(), &turn);
}

TEST_F(Protocol, ConfirmIsNotDeliveredWhenTheLeaveChangedAnotherInput) {
  amount->SetText("5");
  cost->SetText("1000");
  amount->OnExit = [this](QWidget*) { holder->SetItemIndex(1); };  // refills what the operator saw
  Click(ok);
  EXPECT_EQ(okClicks, 0);
  EXPECT_TRUE(holder->hasFocus());  // the first changed input
  EXPECT_EQ(holder->GetAsString(), "A002");

  Click(ok);  // seen now: the holder's own leave changes nothing else
  EXPECT_EQ(okClicks, 1);
  EXPECT_EQ(validated, (std::vector<QWidget*>{amount, holder}));

  // A leave that changes nothing delivers the first click; so does a leave
  // towards a button that is not a Confirm button.
  amount->setFocus();
  amount->OnExit = nullptr;
  amount->SetText("6");
  Click(ok);
  EXPECT_EQ(okClicks, 2);
  amount->setFocus();
  amount->OnExit = [this](QWidget*) { cost->SetText("2000"); };
  Click(cancel);
  EXPECT_EQ(cancelClicks, 1);
}

TEST_F(Protocol, WheelChangesOnlyTheFocusedCombo) {
  TLumCheckCombo ticks(form);
  ticks.SetItems({"1|甲", "2|乙"});
  form->layout()->addWidget(&ticks);
  amount->SetText("5");
  ok->setFocus();
  Wheel(holder, -120);
  Wheel(&ticks, -120);
  EXPECT_EQ(holder->GetAsString(), "A001");
  EXPECT_TRUE(ok->hasFocus());
  amount->setFocus();
  Wheel(holder, -120);  // neither a leave nor a change
  EXPECT_TRUE(amount->hasFocus());
  EXPECT_EQ(holder->GetAsString(), "A001");
  EXPECT_TRUE(validated.empty());

  holder->setFocus();
  Wheel(holder, -120);
  EXPECT_EQ(holder->GetAsString(), "A002");
}

TEST_F(Protocol, ClickAfterARefusalBoxIsDelivered) {
  TQtMessages dialogs(form);
  int boxesSeen = 0;
  // The operator lets the button go while the box is open, then presses OK.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    ++boxesSeen;
    QTest::mouseRelease(cost, Qt::LeftButton);
    box->button(QMessageBox::Ok)->click();
  });
  QTest::mousePress(cost, Qt::LeftButton);  // amount is empty: refused
  EXPECT_EQ(boxesSeen, 1);
  form->activateWindow();  // the offscreen platform does not activate it again
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  EXPECT_TRUE(amount->hasFocus());
  Click(cancel);
  EXPECT_EQ(cancelClicks, 1);

  // Without a box the refused click's own release is still swallowed.
  TRecordingMessages recorded;
  amount->setFocus();
  Click(ok);
  EXPECT_EQ(okClicks, 0);
  EXPECT_EQ(recorded.Texts(), std::vector<std::string>{"发生数量不能为空！"});
}

TEST_F(Protocol, LeavesByKeyAfterARefusalBoxRunTheProtocol) {
  TQtMessages dialogs(form);
  QTimer::singleShot(0, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->button(QMessageBox::Ok)->click();
  });
  Click(cost);  // amount is empty: refused in a box
  ASSERT_TRUE(amount->hasFocus() || form->focusWidget() == amount);
  // The window system need not give the window the keyboard back; keys go
  // to its focus control all the same, and so must the protocol.
  QTest::keyClicks(amount, "100");
  QTest::keyClick(amount, Qt::Key_Tab);
  QTest::keyClick(holder, Qt::Key_Tab);
  QTest::keyClicks(cost, "x");
  QTest::keyClick(cost, Qt::Key_Tab);
  EXPECT_EQ(validated, (std::vector<QWidget*>{amount, holder, cost}));
  EXPECT_EQ(exited, (std::vector<QWidget*>{amount, holder, cost}));
}

TEST(StockInputList, LeaveKeysWhileTheListIsOpenRunTheProtocol) {
  TRecordingMessages boxes;
  TLumForm form;
  auto* layout = new QVBoxLayout(&form);
  auto* code = new TLumStockInput;
  code->SetStockList({"600104|600104|上海|上汽集团|1|SQJT", "600109|600109|上海|国金证券|1|GJZQ"});
  auto* seat = new TLumEdit;
  layout->addWidget(code);
  layout->insertWidget(0, seat);  // above the code, clear of its list
  std::vector<std::string> left;
  code->OnValidate = [&](QWidget*, bool& accept) {
    left.push_back("validate " + code->Text());
    accept = code->Found();
  };
  code->OnExit = [&](QWidget*) { left.push_back("exit"); };
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  QAbstractItemView* list = code->completer()->popup();

  struct Case {
    const char* typed;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int highlighted;  // the line chosen in the list before the key, -1: none
    std::vector<std::string> left;
    bool moved;
  };
  const Case cases[] = {
      {"600104", Qt::Key_Tab, Qt::NoModifier, -1, {"validate 600104", "exit"}, true},
      {"6001", Qt::Key_Return, Qt::NoModifier, 1, {"validate 600109", "exit"}, true},
      {"6001", Qt::Key_Tab, Qt::ShiftModifier, -1, {"validate 6001"}, false},  // refused: stays
      {"6001", Qt::Key_Enter, Qt::NoModifier, -1, {"validate 6001"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    left.clear();
    code->setFocus();
    code->SetText({});
    QTest::keyClicks(code, c.typed);
    ASSERT_TRUE(list->isVisible());
    if (c.highlighted >= 0) list->setCurrentIndex(code->completer()->completionModel()->index(c.highlighted, 0));
    QTest::keyClick(list, c.key, c.modifiers);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(seat->hasFocus(), c.moved);
    EXPECT_EQ(code->hasFocus(), !c.moved);
  }

  // A press outside the open list reaches the list's window (it holds the
  // pointer); it closes the list and leaves the code through the protocol.
  left.clear();
  code->setFocus();
  code->SetText({});
  QTest::keyClicks(code, "600104");
  ASSERT_TRUE(list->isVisible());
  const QPointF global = seat->mapToGlobal(seat->rect().center());
  const QPointF local = list->mapFromGlobal(global);
  QMouseEvent press(QEvent::MouseButtonPress, local, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list->window()->windowHandle(), &press);
  EXPECT_FALSE(list->isVisible());
  EXPECT_EQ(left, (std::vector<std::string>{"validate 600104", "exit"}));
  EXPECT_TRUE(seat->hasFocus());
}

}  // namespace
}  // namespace lum
