// The workstation against a real middleware: sign-on, the main window over
// the real module, and the tour as the scripts run it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QHeaderView>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "host/controls/controls.h"
#include "host/controls/grid/list_view.h"
#include "host/controls/host_ui.h"
#include "host/message_box.h"
#include "host/reference_set.h"
#include "middleware_fixture.h"
#include "serve_process.h"
#include "protocol/socket.h"
#include "workstation/layout_store.h"
#include "workstation/command_box.h"
#include "workstation/main_window.h"
#include "workstation/module_library.h"
#include "workstation/session.h"
#include "workstation/sign_on_dialog.h"

namespace lum {
namespace {

// Copies a field of the packed host context record: the test macros take
// references, which must not bind to its unaligned members.
template <typename T>
T Field(T value) {
  return value;
}


// The tests' business day, set before the middleware starts.
struct TTestDay {
  // Overwrite 1 replaces any LUM_TODAY already set, so every test sees 20250310 as the business
  // day that BusinessDate is checked against.
  TTestDay() { setenv("LUM_TODAY", "20250310", 1); }
};

class Workstation : public ::testing::Test {
 public:
  // The fixture's middleware listens on a port of its own on the loopback host.
  TServerAddress Server() const { return {"127.0.0.1", mw.Port()}; }
  // day is declared before mw, and members are built in declaration order, so the variable is set
  // before the middleware starts.
  TTestDay day;
  testing::MiddlewareFixture mw;
};

TEST_F(Workstation, SignOnFillsTheHostContext) {
  TSession session;
  // An empty string is success; the last argument becomes the context's StationNo, as the check
  // below shows.
  ASSERT_EQ(session.SignOn(Server(), 1001, "demo1001", 3), "");
  const THostContext& c = session.Context();
  EXPECT_EQ(Field(c.OpCode), 1001);
  EXPECT_EQ(HostOpPassword(c), "demo1001");
  EXPECT_EQ(Field(c.StationNo), 3);
  EXPECT_EQ(Field(c.ChannelNo), 1);
  EXPECT_EQ(Field(c.TaggedChannelNo), 2);
  EXPECT_EQ(Field(c.Version), 1);
  ASSERT_NE(Field(c.CommClient), nullptr);
  EXPECT_NE(Field(c.SystemInfo), nullptr);
  EXPECT_NE(Field(c.StockCodes), nullptr);
  EXPECT_NE(Field(c.Switches), nullptr);
  EXPECT_FALSE(session.OperatorName().empty());
  EXPECT_EQ(session.BusinessDate(), 20250310);
}

TEST_F(Workstation, RefusedSignOnSaysWhyAndLeavesNoContext) {
  TSession session;
  EXPECT_NE(session.SignOn(Server(), 1001, "wrong", 1), "");
  EXPECT_FALSE(session.SignedOn());
  EXPECT_EQ(Field(session.Context().CommClient), nullptr);
  // A twelve-byte password is refused with its own length reason rather than a sign-on answer.
  EXPECT_EQ(session.SignOn(Server(), 1001, "123456789012", 1), "柜员密码不能超过11个字节");
}

TEST_F(Workstation, SignOnGoesThroughTheNextMiddlewareWhenOneRefuses) {
  FrameListener closed;
  // Listening on port 0 takes a free port; closing it then leaves an address known to refuse
  // connections.
  closed.Listen("127.0.0.1", 0);
  const TServerAddress refusing{"127.0.0.1", closed.Port()};
  closed.Close();
  TSession session;
  // The refusing address is first, so success shows the session went on to the next entry, which
  // Server() then reports.
  ASSERT_EQ(session.SignOn({refusing, Server()}, 1001, "demo1001", 1), "");
  EXPECT_EQ(session.Server().Port, mw.Port());
  EXPECT_EQ(session.BusinessDate(), 20250310);
  EXPECT_NE(session.SignOn({refusing, Server()}, 1001, "wrong", 1).find("签到失败"), std::string::npos);
}

TEST_F(Workstation, SignOnDialogIsPrefilledAndStaysOpenWithTheReasonUntilSignedOn) {
  TSession session;
  // The operator field is filled from the given number; the password is left for the test to type.
  TSignOnDialog dialog(session, QString("127.0.0.1:%1").arg(mw.Port()), 1001, 1);
  EXPECT_EQ(dialog.findChild<QLineEdit*>("operator")->text(), "1001");
  auto* password = dialog.findChild<QLineEdit*>("password");
  QPushButton* signOn = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
  dialog.show();

  password->setText("wrong");
  signOn->click();
  // A refused sign-on keeps the dialog open: its result stays Rejected and the error label is
  // shown.
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_FALSE(dialog.findChild<QLabel*>("error")->isHidden());
  EXPECT_FALSE(session.SignedOn());

  password->setText("demo1001");
  signOn->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(session.SignedOn());
}

// The numbers and enabled states of a submenu's items.
std::vector<std::pair<int, bool>> Items(const QMenu* menu) {
  std::vector<std::pair<int, bool>> items;
  // Each action's data holds its menu number.
  for (const QAction* action : menu->actions()) items.emplace_back(action->data().toInt(), action->isEnabled());
  return items;
}

TEST_F(Workstation, MainWindowOffersTheModuleMenuByAreaWithinTheRightsAndRegistersItsArea) {
  TModuleLibrary module;
  ASSERT_EQ(module.Load(LUM_MODULE_PATH), "");
  TSession session;
  ASSERT_EQ(session.SignOn(Server(), 1001, "demo1001", 1), "");
  TMainWindow window(session, module);
  EXPECT_EQ(MdiArea(), window.Area());

  // Exactly four areas are expected; each item's enabled state must equal the module's Built flag
  // for its menu.
  const auto areas = window.OperationsMenu()->actions();
  const std::vector<std::pair<QString, std::vector<int>>> expected = {
      {"持仓(&P)", {260, 263, 265, 274, 287, 292, 294}},
      {"资金(&F)", {264, 280, 282, 291, 293}},
      {"冻结(&Z)", {270, 271, 273, 275, 276}},
      {"复核与核对(&R)", {281, 284, 285, 288, 289, 290}},
  };
  ASSERT_EQ(areas.size(), 4);
  for (int a = 0; a < 4; ++a) {
    EXPECT_EQ(areas[a]->text(), expected[a].first);
    std::vector<std::pair<int, bool>> want;
    for (int no : expected[a].second) {
      const auto item = std::find_if(module.Menu().begin(), module.Menu().end(),
                                     [no](const TModuleMenuItem& i) { return i.MenuNo == no; });
      // Every expected number must be in the module's menu, or the test stops here.
      ASSERT_NE(item, module.Menu().end()) << no;
      want.emplace_back(no, item->Built);
    }
    EXPECT_EQ(Items(areas[a]->menu()), want) << ToStd(expected[a].first);
  }
  // An item's text is its number, two spaces, then the title.
  EXPECT_EQ(areas[0]->menu()->actions()[0]->text(), "260  项目股票调整");
  EXPECT_EQ(window.statusBar()->findChild<QLabel*>("date")->text(), "业务日期：2025-03-10");
  EXPECT_EQ(window.statusBar()->findChild<QLabel*>("server")->text(),
            QString("中间件：127.0.0.1:%1").arg(mw.Port()));

  // Reviewer 1002 holds menus 280 and 283 only: one area, one item.
  TSession reviewer;
  ASSERT_EQ(reviewer.SignOn(Server(), 1002, "135790", 1), "");
  TMainWindow reviewers(reviewer, module);
  const auto held = reviewers.OperationsMenu()->actions();
  ASSERT_EQ(held.size(), 1);
  EXPECT_EQ(held[0]->text(), "资金(&F)");
  EXPECT_EQ(Items(held[0]->menu()), (std::vector<std::pair<int, bool>>{{280, true}}));
  reviewers.CommandBox()->setText("260");
  // A menu the operator does not hold matches nothing, and Choice gives 0 as for no match.
  EXPECT_EQ(reviewers.CommandBox()->Choice(), 0);
}

// The command box: a number prefix first, then a part of a title; the first
// match opens with Enter.
TEST_F(Workstation, CommandBoxOpensTheFirstMatchByNumberThenTitle) {
  TModuleLibrary module;
  ASSERT_EQ(module.Load(LUM_MODULE_PATH), "");
  TSession session;
  ASSERT_EQ(session.SignOn(Server(), 1001, "demo1001", 1), "");
  TMainWindow window(session, module);
  TCommandBox* box = window.CommandBox();
  const struct {
    const char* text;
    int opens;
  } cases[] = {{"280", 280}, {"28", 280}, {" 存取 ", 280}, {"冻结", 270}, {"资金", 264},
               {"290  开基款项确认", 290}, {"2", 260}, {"999", 0}, {"没有", 0}};
  for (const auto& c : cases) {
    box->setText(QString::fromUtf8(c.text));
    EXPECT_EQ(box->Choice(), c.opens) << c.text;
  }
  const std::vector<TCommandItem> items = {{263, "项目间证券划转"}, {282, "帐号利息入帐"}, {292, "项目账号份额调整"}};
  std::vector<int> found;
  // MatchCommands keeps the items' order: all three numbers begin with 2, and two titles hold 项目.
  for (const TCommandItem& item : MatchCommands(items, "2")) found.push_back(item.MenuNo);
  EXPECT_EQ(found, (std::vector<int>{263, 282, 292}));
  found.clear();
  for (const TCommandItem& item : MatchCommands(items, "项目")) found.push_back(item.MenuNo);
  EXPECT_EQ(found, (std::vector<int>{263, 292}));

  window.show();
  TRecordingMessages messages;
  box->setText(QString::fromUtf8("存取"));
  // Enter opens the first match and clears the box; with no match nothing opens and the status bar
  // says so.
  QTest::keyClick(box, Qt::Key_Return);
  ASSERT_EQ(window.Area()->subWindowList().size(), 1);
  EXPECT_TRUE(box->text().isEmpty());
  box->setText(QString::fromUtf8("没有"));
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(window.Area()->subWindowList().size(), 1);
  EXPECT_EQ(window.statusBar()->currentMessage(), "没有匹配的业务操作");
}

// 窗口 lists the open windows with the active one checked, Ctrl+F6 moves
// on, and 平铺/层叠 place a fixed-size window without stretching it.
TEST_F(Workstation, WindowMenuListsTheOpenWindowsAndArrangingKeepsFixedSizes) {
  TModuleLibrary module;
  ASSERT_EQ(module.Load(LUM_MODULE_PATH), "");
  TSession session;
  ASSERT_EQ(session.SignOn(Server(), 1001, "demo1001", 1), "");
  TMainWindow window(session, module);
  window.resize(1600, 1000);
  window.show();
  TRecordingMessages messages;
  ASSERT_NE(window.OpenOperation(260), 0);
  ASSERT_NE(window.OpenOperation(280), 0);
  const QList<QMdiSubWindow*> open = window.Area()->subWindowList();
  ASSERT_EQ(open.size(), 2);

  auto listed = [&] {
    // The menu is read after aboutToShow, as when the operator opens it; only checkable actions
    // count as window entries.
    emit window.WindowMenu()->aboutToShow();
    std::vector<std::pair<QString, bool>> rows;
    for (const QAction* action : window.WindowMenu()->actions())
      if (action->isCheckable()) rows.emplace_back(action->text(), action->isChecked());
    return rows;
  };
  const QString first = "&1 " + open[0]->windowTitle(), second = "&2 " + open[1]->windowTitle();
  // The window opened last (280) is the active one at first.
  EXPECT_EQ(listed(), (std::vector<std::pair<QString, bool>>{{first, false}, {second, true}}));
  // The main window must be active for the key click to reach the focused widget.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ControlModifier);
  EXPECT_EQ(window.Area()->activeSubWindow(), open[0]);
  EXPECT_EQ(listed(), (std::vector<std::pair<QString, bool>>{{first, true}, {second, false}}));

  std::vector<QSize> sizes;
  for (QMdiSubWindow* sub : open) {
    // Each form's minimum and maximum sizes are equal, so its size is fixed; the sub-window sizes
    // before arranging are kept to compare.
    ASSERT_EQ(sub->widget()->minimumSize(), sub->widget()->maximumSize()) << ToStd(sub->windowTitle());
    sizes.push_back(sub->size());
  }
  for (void (TMainWindow::*arrange)() : {&TMainWindow::TileWindows, &TMainWindow::CascadeWindows}) {
    (window.*arrange)();
    for (int i = 0; i < 2; ++i) EXPECT_EQ(open[i]->size(), sizes[i]) << i;
  }
  // After cascading the two windows sit at different places, so arranging did move them.
  EXPECT_NE(open[0]->pos(), open[1]->pos());
}

// A second middleware on the fixture's books, serving TLS with the server
// certificate scripts/make-tls wrote into `tlsDir`.
class TTlsMiddleware {
 public:
  TTlsMiddleware(const std::string& books, const std::string& tlsDir)
      : process_({mwdb::Backend::SQLite, books, {}}, tlsDir + "/middleware.log", 0,
                 {"--tls-cert", tlsDir + "/server.pem", "--tls-key", tlsDir + "/server.key"}) {}
  QString Address() const { return QString("127.0.0.1:%1").arg(process_.Port()); }
  std::uint16_t Port() const { return process_.Port(); }

 private:
  mw::testing::ServeProcess process_;
};

// Types the demo operator's password into `dialog` and clicks 签到; the
// dialog's result.
int SignOnWithPassword(TSignOnDialog& dialog) {
  dialog.findChild<QLineEdit*>("password")->setText("demo1001");
  dialog.show();
  dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  return dialog.result();
}

void MakeTls(const QString& dir) {
  // ASSERT in a void helper returns only from the helper; the script's output is discarded and a
  // nonzero exit fails the test.
  ASSERT_EQ(std::system((LUM_SOURCE_DIR "/scripts/make-tls " + ToStd(dir) + " >/dev/null").c_str()), 0);
}

TEST_F(Workstation, SignOnDialogReachesTheMiddlewareOverTlsWithTheCaFile) {
  QTemporaryDir tls;
  MakeTls(tls.path());
  TTlsMiddleware server(mw.Dir(), ToStd(tls.path()));
  // A port of 0 is taken as the process not coming up.
  ASSERT_NE(server.Port(), 0);
  TSession session;
  TSignOnDialog dialog(session, server.Address(), 1001, 1, tls.filePath("ca.pem"));
  EXPECT_EQ(dialog.TlsCaText(), tls.filePath("ca.pem"));
  EXPECT_EQ(SignOnWithPassword(dialog), QDialog::Accepted);
  ASSERT_TRUE(session.SignedOn());
  EXPECT_EQ(session.Server().Port, server.Port());
  EXPECT_EQ(session.BusinessDate(), 20250310);
  EXPECT_FALSE(session.OperatorName().empty());  // a query answered over the link
}

TEST_F(Workstation, SignOnDialogNamesWhyTheServerCertificateIsRefused) {
  QTemporaryDir tls, otherCa;
  MakeTls(tls.path());
  // Two runs of the script make two separate CAs; the server uses the first, so the other's ca.pem
  // cannot verify it.
  MakeTls(otherCa.path());
  TTlsMiddleware server(mw.Dir(), ToStd(tls.path()));
  ASSERT_NE(server.Port(), 0);
  const struct {
    QString ca;
    const char* reason;
  } cases[] = {
      {otherCa.filePath("ca.pem"), "服务器证书校验失败"},
      {tls.filePath("missing.pem"), "无法读取CA证书"},
  };
  for (const auto& c : cases) {
    TSession session;
    TSignOnDialog dialog(session, server.Address(), 1001, 1, c.ca);
    EXPECT_EQ(SignOnWithPassword(dialog), QDialog::Rejected) << c.reason;
    const QLabel* error = dialog.findChild<QLabel*>("error");
    EXPECT_FALSE(error->isHidden());
    // Each case must be refused with its own reason in the visible error label.
    EXPECT_TRUE(error->text().contains(QString::fromUtf8(c.reason))) << ToStd(error->text());
    EXPECT_FALSE(session.SignedOn());
  }
}

// The status bar follows the link: a middleware that goes away is found
// between requests and the next one on the list takes over; with none left
// the link reads down, and opening a window then shows one box and nothing.
TEST(WorkstationLink, StatusBarShowsTheLinkAsItChanges) {
  TTestDay day;
  // Each middleware is held by a unique_ptr so it can be destroyed mid-test.
  auto first = std::make_unique<testing::MiddlewareFixture>();
  auto second = std::make_unique<testing::MiddlewareFixture>();
  const std::uint16_t secondPort = second->Port();
  TModuleLibrary module;
  ASSERT_EQ(module.Load(LUM_MODULE_PATH), "");
  TSession session;
  ASSERT_EQ(session.SignOn({{"127.0.0.1", first->Port()}, {"127.0.0.1", secondPort}}, 1001, "demo1001", 1), "");
  TMainWindow window(session, module);
  auto* link = window.statusBar()->findChild<QLabel*>("link");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->text(), "连接：已连接");

  first.reset();
  // With the first gone, CheckLink moves the session to the second and the link still reads
  // connected.
  window.CheckLink();
  EXPECT_EQ(link->text(), "连接：已连接");
  EXPECT_EQ(session.Server().Port, secondPort);

  second.reset();
  window.CheckLink();
  EXPECT_EQ(link->text(), "连接：已断开");
  TRecordingMessages messages;
  // With no middleware left OpenOperation returns 0, shows exactly one message and opens no
  // window.
  EXPECT_EQ(window.OpenOperation(260), 0);
  EXPECT_EQ(messages.Entries().size(), 1u);
  EXPECT_TRUE(window.Area()->subWindowList().isEmpty());
}

// Quitting with windows open asks once and closes them all, or nothing; the
// main window and every window in its area carry the workstation's icon.
TEST_F(Workstation, QuittingWithWindowsOpenAsksOnceAndEveryWindowCarriesTheIcon) {
  TModuleLibrary module;
  ASSERT_EQ(module.Load(LUM_MODULE_PATH), "");
  TSession session;
  ASSERT_EQ(session.SignOn(Server(), 1001, "demo1001", 1), "");
  TMainWindow window(session, module);
  window.show();
  TRecordingMessages messages;
  ASSERT_NE(window.OpenOperation(260), 0);
  ASSERT_NE(window.OpenOperation(263), 0);
  // The 16-pixel images are compared, so the icons must match pixel for pixel.
  const QImage icon = TMainWindow::Icon().pixmap(16).toImage();
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(window.windowIcon().pixmap(16).toImage(), icon);
  for (QMdiSubWindow* child : window.Area()->subWindowList()) EXPECT_EQ(child->windowIcon().pixmap(16).toImage(), icon);

  messages.Clear();
  // No refuses the quit and leaves both windows; Yes then closes all; the question, counting the
  // open windows, is asked once per close.
  messages.Answer(MsgResult::No);
  EXPECT_FALSE(window.close());
  EXPECT_EQ(window.Area()->subWindowList().size(), 2);
  messages.Answer(MsgResult::Yes);
  EXPECT_TRUE(window.close());
  const std::string question = "还有2个窗口未关闭，确定全部关闭并退出吗？";
  EXPECT_EQ(messages.Texts(), (std::vector<std::string>{question, question}));
}

// Points the settings' user scope at a directory of its own while it lives.
class TOwnSettings {
 public:
  TOwnSettings() { SetPath(dir_.path()); }
  // setPath applies to the whole process; the destructor points the user scope at the platform's
  // generic config location again.
  ~TOwnSettings() { SetPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)); }
  TOwnSettings(const TOwnSettings&) = delete;
  TOwnSettings& operator=(const TOwnSettings&) = delete;

 private:
  static void SetPath(const QString& path) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
  }
  QTemporaryDir dir_;
};

template <typename T>
T* Child(QWidget* form, const char* name) {
  // findChild searches every descendant by object name; the dynamic_cast gives null when the
  // widget is not a T, as does a null form.
  return form ? dynamic_cast<T*>(form->findChild<QWidget*>(QLatin1String(name))) : nullptr;
}

// Selects item `index` as the operator does and leaves the combo.
bool Choose(TLumComboBox* combo, int index) {
  // The QComboBox cast calls the base setCurrentIndex; RunLeave then runs the combo's leave
  // handling and its result is returned.
  static_cast<QComboBox*>(combo)->setCurrentIndex(index);
  return combo->RunLeave();
}

// After a restart with the same settings, an operator's windows take the
// place and size he left them at, 290's delivery list its column order and
// hand-set width, and its project and account choices, still validated (the
// project's leave lists its accounts); an account no longer listed is not
// chosen; another operator has none of it; ResetLayouts forgets it all.
TEST_F(Workstation, LayoutRestoredAfterARestart) {
  TModuleLibrary module;
  ASSERT_EQ(module.Load(LUM_MODULE_PATH), "");
  TOwnSettings settings;
  TRecordingMessages messages;
  messages.Answer(MsgResult::Yes);
  auto open = [](TMainWindow& window, std::int16_t menuNo) {
    // The window is sized and shown before each open so the area has a known size; OpenOperation's
    // result is taken as the form widget.
    window.resize(1280, 860);
    window.show();
    return reinterpret_cast<QWidget*>(window.OpenOperation(menuNo));
  };
  // A form's parent is its MDI sub-window; anything else gives null.
  auto sub = [](QWidget* form) { return form ? qobject_cast<QMdiSubWindow*>(form->parentWidget()) : nullptr; };
  QRect left;
  std::string project, account;
  std::vector<std::string> accounts;
  {
    TSession session;
    ASSERT_EQ(session.SignOn(Server(), 1001, "demo1001", 1), "");
    TMainWindow window(session, module);
    QMdiSubWindow* moved = sub(open(window, 263));
    ASSERT_NE(moved, nullptr);
    const QRect opened = moved->geometry();
    // adjusted moves the top-left by (37, 23) and the bottom-right by (77, 53), so the window
    // moves and grows by 40 by 30.
    moved->setGeometry(opened.adjusted(37, 23, 77, 53));
    left = moved->geometry();
    EXPECT_NE(left.topLeft(), opened.topLeft());

    QWidget* form = open(window, 290);
    auto* projects = Child<TLumComboBox>(form, "cboProject");
    auto* groups = Child<TLumComboBox>(form, "cboGroup");
    auto* list = Child<TLumListView>(form, "lvMdeliverCurrent");
    ASSERT_TRUE(projects && groups && list);
    // A project with two accounts at least, and its second account.
    for (int i = 1; i < projects->Count(); ++i) {
      ASSERT_TRUE(Choose(projects, i));
      if (groups->Count() >= 2) break;
    }
    ASSERT_GE(groups->Count(), 2);
    ASSERT_TRUE(Choose(groups, 1));
    project = projects->Text();
    account = groups->Text();
    accounts = groups->Items();
    // Logical column 0 goes to visual place 3 and column 4 is set to 123 pixels; both must come
    // back after the restart.
    list->header()->moveSection(0, 3);
    list->header()->resizeSection(4, 123);
    QApplication::processEvents();  // the list's own fitting of its columns
    // The close must succeed; the recorder answers Yes to the quit question.
    EXPECT_TRUE(window.close());
  }
  TSession session;
  ASSERT_EQ(session.SignOn(Server(), 1001, "demo1001", 1), "");
  TMainWindow window(session, module);
  QMdiSubWindow* moved = sub(open(window, 263));
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->geometry(), left);
  // Operator 2001 has no saved layout for 263: layouts are kept per operator.
  EXPECT_TRUE(SavedWindowLayout(2001, 263).isNull());

  QWidget* form = open(window, 290);
  auto* projects = Child<TLumComboBox>(form, "cboProject");
  auto* groups = Child<TLumComboBox>(form, "cboGroup");
  auto* list = Child<TLumListView>(form, "lvMdeliverCurrent");
  ASSERT_TRUE(projects && groups && list);
  // Pending events run before the choices and columns are read.
  QApplication::processEvents();
  EXPECT_EQ(projects->Text(), project);
  EXPECT_EQ(groups->Items(), accounts);
  EXPECT_EQ(groups->Text(), account);
  EXPECT_EQ(list->header()->visualIndex(0), 3);
  EXPECT_EQ(list->columnWidth(4), 123);

  // An account no longer listed leaves the window's own choice.
  sub(form)->close();
  // The saved account is replaced by one the project does not list, in the number|caption form.
  QSettings(QStringLiteral("lumwin"), QStringLiteral("workstation"))
      .setValue(QStringLiteral("layouts/operator1001/choices290/cboGroup"), QStringLiteral("424242|无此帐号"));
  form = open(window, 290);
  projects = Child<TLumComboBox>(form, "cboProject");
  groups = Child<TLumComboBox>(form, "cboGroup");
  ASSERT_TRUE(projects && groups);
  EXPECT_EQ(projects->Text(), project);
  // The unlisted account is not chosen and the first listed one shows, while the project choice
  // still holds.
  EXPECT_EQ(groups->Text(), accounts.front());

  sub(form)->close();
  ResetLayouts();
  form = open(window, 290);
  projects = Child<TLumComboBox>(form, "cboProject");
  list = Child<TLumListView>(form, "lvMdeliverCurrent");
  ASSERT_TRUE(projects && list);
  QApplication::processEvents();
  // After ResetLayouts the project is back at index 0, the column order and width are the list's
  // own, and 1001's geometry for 263 is gone.
  EXPECT_EQ(projects->ItemIndex(), 0);
  EXPECT_EQ(list->header()->visualIndex(0), 0);
  EXPECT_NE(list->columnWidth(4), 123);
  EXPECT_TRUE(SavedWindowLayout(1001, 263).isNull());
}

int RunTour(const std::string& dir, std::uint16_t port, const char* password) {
  // MW_PASSWORD gives the password, XDG_CONFIG_HOME keeps the settings in the temporary directory
  // and the offscreen platform needs no display; all output goes to tour.log.
  const std::string command = std::string("MW_PASSWORD=") + password + " XDG_CONFIG_HOME=" + dir +
                              " QT_QPA_PLATFORM=offscreen " + LUM_WORKSTATION_EXE + " --tour " + dir +
                              "/pictures --server 127.0.0.1:" + std::to_string(port) + " >" + dir +
                              "/tour.log 2>&1";
  const int status = std::system(command.c_str());
  // A process ended by a signal gives -1; otherwise its exit status.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Workstation, TourPicturesEveryBuiltWindowAndFailsWithoutSignOn) {
  QTemporaryDir dir;
  const std::string path = ToStd(dir.path());
  ASSERT_EQ(RunTour(path, mw.Port(), "demo1001"), 0);
  TModuleLibrary module;
  ASSERT_EQ(module.Load(LUM_MODULE_PATH), "");
  for (const TModuleMenuItem& item : module.Menu()) {
    if (!item.Built) continue;
    // Every built window must have a picture named by its menu number, besides start.png and
    // workstation.png.
    EXPECT_TRUE(QFile::exists(dir.filePath("pictures/" + QString::number(item.MenuNo) + ".png"))) << item.MenuNo;
  }
  EXPECT_TRUE(QFile::exists(dir.filePath("pictures/start.png")));
  EXPECT_TRUE(QFile::exists(dir.filePath("pictures/workstation.png")));
  // A wrong password makes the tour exit with status 2.
  EXPECT_EQ(RunTour(path, mw.Port(), "wrong"), 2);
}

}  // namespace
}  // namespace lum
