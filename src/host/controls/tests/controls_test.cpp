// The controls' values, items and lookups, and the host UI services.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include "host/controls/controls.h"
#include "host/controls/host_ui.h"
#include "protocol/error.h"

namespace lum {
namespace {

// Blank text reads as 0, and spaces around a number are ignored. Once a caption is set, a
// refusal's message starts with the caption minus its trailing full-width colon.
TEST(Controls, EditReadsNumbersOfItsKindAndRefusesOthers) {
  TLumEdit edit;
  EXPECT_EQ(edit.GetAsFloat(), 0);  // blank
  edit.SetText(" -50 ");
  EXPECT_EQ(edit.GetAsFloat(), -50);
  EXPECT_EQ(edit.GetAsInteger(), -50);
  // The Currency kind accepts comma grouping, so "1,000.5" reads as 1000.5.
  edit.SetKind(TEditKind::Currency);
  edit.SetText("1,000.5");
  EXPECT_EQ(edit.GetAsFloat(), 1000.5);
  edit.SetCaption("盈亏：");
  edit.SetText("abc");
  try {
    edit.GetAsFloat();
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "盈亏必须是数字！");
  }
  edit.SetPasswordChar('*');
  EXPECT_EQ(edit.echoMode(), QLineEdit::Password);
}

TEST(Controls, ComboItemsAreValueAndCaption) {
  TLumComboBox combo;
  // Items are "value|caption", and the value before the bar may be empty. The list shows the bar
  // as a space, as itemText(1) proves, while Text() keeps the raw item.
  combo.SetItems({"|无", "1|买入", "2|卖出"});
  EXPECT_EQ(combo.ItemIndex(), -1);
  EXPECT_EQ(combo.GetAsString(), "");
  EXPECT_TRUE(combo.SelectValue("2"));
  EXPECT_EQ(combo.Text(), "2|卖出");
  EXPECT_EQ(combo.GetAsString(), "2");
  EXPECT_EQ(combo.GetAsString2(), "卖出");
  EXPECT_EQ(combo.GetAsInteger(), 2);
  EXPECT_EQ(combo.itemText(1), "1 买入");
  // A value that matches no item leaves the selection as it was.
  EXPECT_FALSE(combo.SelectValue("9"));
  EXPECT_EQ(combo.GetAsString(), "2");
  combo.AddItem("");
  EXPECT_EQ(combo.Count(), 4);
  EXPECT_EQ(combo.GetAsString(), "2");
  // Clear drops only the selection; all four items stay.
  combo.Clear();
  EXPECT_EQ(combo.Count(), 4);
  EXPECT_EQ(combo.ItemIndex(), -1);
  // The second argument selects the first item, whose value "x" is no integer, so GetAsInteger
  // throws.
  combo.SetItems({"x|非整数"}, true);
  EXPECT_THROW(combo.GetAsInteger(), Error);
}

TEST(Controls, CheckComboGivesTheTickedValues) {
  TLumCheckCombo combo;
  int changes = 0;
  combo.OnChange = [&](QWidget*) { ++changes; };
  combo.SetItems({"20300|增加资金", "20301|减少资金", "20306|利息收入"});
  // Ticks set in code fire no OnChange. Only the click through the popup below counts, once.
  combo.SetChecked(0, true);
  combo.SetChecked(2, true);
  // GetFItems joins the ticked values with commas, in item order.
  EXPECT_EQ(combo.GetFItems(), "20300,20306");
  EXPECT_EQ(changes, 0);

  combo.show();
  combo.showPopup();
  QAbstractItemView* view = combo.view();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(combo.model()->index(1, 0)).center());
  EXPECT_EQ(combo.GetFItems(), "20300,20301,20306");
  EXPECT_EQ(changes, 1);
  combo.Clear();
  EXPECT_EQ(combo.GetFItems(), "");
}

TEST(Controls, StockInputNamesTheSecurityOfTheCodeOrOfThePickedLine) {
  TLumStockInput input;
  // The third, fourth and fifth fields give ExchangeName, StockName and ExchangeType. The last two
  // lines share the code 000001.
  input.SetStockList({"600000|600000|上海|浦发银行|1|PFYH", "000001|000001|深圳|平安银行|2|PAYH",
                      "000001|000001|上海|上证指数|1|SZZS"});
  // A code shared by two lines resolves to the first one listed.
  input.SetText("000001");
  EXPECT_TRUE(input.Found());
  EXPECT_EQ(input.StockName(), "平安银行");
  EXPECT_EQ(input.ExchangeType(), "2");

  input.SetText("");
  input.show();
  input.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&input));
  // "0000" matches both 000001 lines. Picking the second from the popup names that line's
  // security, which the code alone could not tell apart.
  QTest::keyClicks(&input, "0000");
  QAbstractItemView* popup = input.completer()->popup();
  ASSERT_TRUE(popup->isVisible());
  ASSERT_EQ(input.completer()->completionCount(), 2);
  popup->setCurrentIndex(input.completer()->completionModel()->index(1, 0));
  QTest::keyClick(popup, Qt::Key_Return);
  EXPECT_EQ(input.Text(), "000001");
  EXPECT_EQ(input.StockName(), "上证指数");
  EXPECT_EQ(input.ExchangeName(), "上海");

  input.SetText("999999");
  EXPECT_FALSE(input.Found());
  EXPECT_EQ(input.StockName(), "");
}

TEST(Controls, ResetInputMethodsReachesNestedControls) {
  QWidget root;
  auto* panel = new QWidget(&root);
  auto* nested = new TLumEdit(panel);
  auto* direct = new QLineEdit(&root);
  nested->setInputMethodHints(Qt::ImhPreferUppercase);
  // ResetInputMethods walks the whole child tree, reaching the edit inside panel. It replaces the
  // hints with ImhPreferLatin rather than adding to them.
  ResetInputMethods(&root);
  EXPECT_EQ(nested->inputMethodHints(), Qt::ImhPreferLatin);
  EXPECT_EQ(direct->inputMethodHints(), Qt::ImhPreferLatin);
}

TEST(Controls, FormsJoinTheRegisteredMdiAreaAndAreFreedWhenClosed) {
  QMdiArea area;
  SetMdiArea(&area);
  // Each form gets its own subwindow in the registered area. Closing a frame deletes its form only
  // later, hence the flush of deferred deletes before the QPointer is checked.
  QPointer<QWidget> first = new TLumForm, second = new TLumForm;
  QWidget* frame = ShowAsMdiChild(first);
  ShowAsMdiChild(second);
  EXPECT_EQ(area.subWindowList().size(), 2);
  EXPECT_EQ(qobject_cast<QMdiSubWindow*>(frame)->widget(), first.data());
  frame->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(area.subWindowList().size(), 1);
  SetMdiArea(nullptr);

  // With no area registered, ShowAsMdiChild shows the form as a top-level window and returns the
  // form itself.
  QPointer<QWidget> alone = new TLumForm;
  EXPECT_EQ(ShowAsMdiChild(alone), alone.data());
  EXPECT_TRUE(alone->isVisible());
  alone->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alone.isNull());
}

// F1 shows the window's page in the workstation's own viewer: its topic,
// else the page named after its caption; a page that is not installed is
// named in a box.
TEST(Controls, F1ShowsTheWindowsHelpPage) {
  // Three cases are covered. The first has an explicit topic, and the second has no topic, so the
  // caption names the page. The third has a topic with no installed page, which shows an
  // Information box with the path instead of the viewer.
  struct Case {
    std::string topic, caption, title, box;
  };
  for (const Case& c : std::vector<Case>{
           {"增加项目股票.htm", "项目股票调整", "帮助 - 项目股票调整", ""},
           {"", "项目账号利息调整", "帮助 - 项目账号利息调整", ""},
           {"不存在的主题.htm", "项目股票调整", "", "找不到帮助主题：help/html/Ordane/不存在的主题.htm"}}) {
    SCOPED_TRACE(c.caption + " " + c.topic);
    TRecordingMessages boxes;
    TLumForm form;
    auto* edit = new TLumEdit(&form);
    form.SetCaption(c.caption);
    form.SetHelpTopic(c.topic);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    edit->setFocus();
    // F1 pressed in a child edit still reaches the form's help.
    QTest::keyClick(edit, Qt::Key_F1);
    QWidget* viewer = nullptr;
    // The viewer is found as a visible top-level widget named helpViewer.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QStringLiteral("helpViewer") && w->isVisible()) viewer = w;
    if (c.box.empty()) {
      EXPECT_TRUE(boxes.Entries().empty());
      ASSERT_NE(viewer, nullptr);
      EXPECT_EQ(viewer->windowTitle().toStdString(), c.title);
      viewer->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    } else {
      EXPECT_EQ(viewer, nullptr);
      ASSERT_EQ(boxes.Entries().size(), 1u);
      EXPECT_EQ(boxes.Entries()[0].kind, MsgKind::Information);
      EXPECT_EQ(boxes.Entries()[0].text, c.box);
    }
  }
}

}  // namespace
}  // namespace lum
