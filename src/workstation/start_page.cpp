/*
 * Shows the start page that covers the MDI viewport: business date, middleware and link state,
 * backup status, recently opened windows, and three lists of the operator's bookings, pending
 * deliveries and expiring freezes. Refresh asks a TStartReader on a companion connection for only
 * the panels whose menu rights the operator holds. The worker's results come back one panel at a
 * time through queued calls to Show, and a Done result carrying the current batch number ends the
 * read. A double-click or Enter on a row opens that row's menu through the open callback once the
 * holds callback allows it. NoteOpened keeps the recent menus newest first, and ListRecent
 * rebuilds them as buttons.
 */
#include "workstation/start_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTime>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "host/comm_client.h"
#include "host/controls/grid/list_view.h"
#include "host/controls/host_ui.h"
#include "host/lumutils.h"
#include "protocol/error.h"
#include "workstation/module_library.h"
#include "workstation/session.h"

namespace lum {
namespace {

// The menu a row opens, kept in its first cell.
constexpr int kMenuRole = Qt::UserRole + 1;

// Any exception from IntToDate becomes the text 未知, so a date that cannot be formatted still lets
// the panel show.
std::string DateText(std::int32_t date) {
  try {
    return IntToDate(date);
  } catch (const std::exception&) {
    return "未知";
  }
}

std::string TimeText(std::int32_t hhmmss) {
  char text[16];
  // Each part is taken modulo 100 and printed as two digits; for example 93005 gives "09:30:05".
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", hhmmss / 10000 % 100, hhmmss / 100 % 100, hhmmss % 100);
  return text;
}

QGroupBox* Panel(const char* title, std::initializer_list<QWidget*> content, QWidget* parent) {
  auto* box = new QGroupBox(QString::fromUtf8(title), parent);
  auto* layout = new QVBoxLayout(box);
  for (QWidget* w : content) layout->addWidget(w);
  return box;
}

QLabel* PanelLabel(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QLatin1String(name));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setWordWrap(true);
  return label;
}

TLumListView* PanelList(const char* name, const std::vector<std::string>& captions, QWidget* parent) {
  auto* list = new TLumListView(parent);
  list->setObjectName(QLatin1String(name));
  list->SetColumns(captions);
  list->setMinimumHeight(90);
  // Each list starts hidden; SetListNote shows it only once it holds rows.
  list->hide();
  return list;
}

// A row of a panel's list and the menu of the window it opens.
struct TListRow {
  std::vector<std::string> Texts;
  std::int16_t Menu = 0;
};

// Puts `rows` in `list`, without the list's check boxes. Rows equal to those
// shown leave the list as it is (the operator's selection and place stay);
// new rows keep the operator's sort and filter.
void Fill(TLumListView* list, const std::vector<TListRow>& rows) {
  // Rows count as equal when the counts match and every cell of each new row matches the shown
  // text.
  bool same = list->Count() == static_cast<int>(rows.size());
  for (int r = 0; same && r < list->Count(); ++r)
    for (int c = 0; same && c < static_cast<int>(rows[static_cast<std::size_t>(r)].Texts.size()); ++c)
      same = list->Text(r, c) == rows[static_cast<std::size_t>(r)].Texts[static_cast<std::size_t>(c)];
  if (same) return;
  // The sort column and state are saved before Clear and applied again afterwards, so new rows
  // appear in the operator's order; a negative column means no sort was set.
  const int column = list->SortColumn();
  const int state = list->SortState();
  list->Clear();
  for (const TListRow& row : rows) {
    const int index = list->AddRow(row.Texts);
    if (QTreeWidgetItem* item = list->topLevelItem(index)) {
      // The flags leave out ItemIsUserCheckable, and clearing CheckStateRole removes the box from
      // the first cell.
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      item->setData(0, Qt::CheckStateRole, QVariant());
      // The menu number is stored under kMenuRole for OpenRow to read back; 0 marks a row that
      // opens nothing.
      item->setData(0, kMenuRole, static_cast<int>(row.Menu));
    }
  }
  if (column >= 0) list->SetSort(column, state);
}

QString Html(const std::string& text) { return ToQ(text).toHtmlEscaped(); }

QString Failed(const std::string& reason) { return QStringLiteral("读取失败：") + ToQ(reason); }

// The backup job types and what each copy is (docs/database.md).
constexpr const char* kBackupKinds[4] = {"日常全量备份", "日终处理前备份", "日志备份", "异地备份"};

// Maps "1" to success, "0" to failure and an empty flag to 无标志; any other flag, for example "2",
// gives "标志2（含义未定）".
std::string FlagMeaning(const std::string& flag) {
  if (flag == "1") return "成功";
  if (flag == "0") return "失败";
  if (flag.empty()) return "无标志";
  return "标志" + flag + "（含义未定）";
}

}  // namespace

TStartPage::TStartPage(TSession& session, const TModuleLibrary& module, std::function<void(std::int16_t)> open,
                       std::function<bool(std::int16_t)> holds, QWidget* viewport)
    : QWidget(viewport), session_(session), module_(module), open_(std::move(open)), holds_(std::move(holds)) {
  // Builds the panels and attaches the page to the viewport. The page filters the viewport's
  // resizes so it keeps covering it, and filters the lists' key presses so Enter can open a row.
  setObjectName(QStringLiteral("startPage"));
  setAutoFillBackground(true);
  stamp_ = PanelLabel("startStamp", this);
  day_ = PanelLabel("startDay", this);
  server_ = PanelLabel("startServer", this);
  backups_ = PanelLabel("startBackups", this);
  backups_->setTextFormat(Qt::RichText);
  bookingsNote_ = PanelLabel("startBookingsNote", this);
  bookings_ = PanelList("startBookings", {"流水号", "功能", "帐号", "发生金额"}, this);
  deliveriesNote_ = PanelLabel("startDeliveriesNote", this);
  deliveries_ = PanelList("startDeliveries", {"项目编号", "资金帐号", "证券代码", "业务标志", "业务标志名称", "发生金额"}, this);
  freezesNote_ = PanelLabel("startFreezesNote", this);
  freezes_ = PanelList("startFreezes", {"类别", "到期日", "项目", "资金帐号", "证券代码", "发生金额/数量", "处理标志"}, this);
  for (TLumListView* list : {bookings_, deliveries_, freezes_}) {
    list->installEventFilter(this);
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this, list] { OpenRow(list); });
  }
  recentBox_ = new QWidget(this);
  recent_ = new QVBoxLayout(recentBox_);
  recent_->setContentsMargins(0, 0, 0, 0);

  auto* left = new QVBoxLayout;
  left->addWidget(Panel("业务日期", {day_}, this));
  left->addWidget(Panel("中间件", {server_}, this));
  left->addWidget(Panel("备份状态", {backups_}, this));
  left->addWidget(Panel("最近使用的窗口", {recentBox_}, this));
  left->addStretch(1);
  auto* right = new QVBoxLayout;
  right->addWidget(Panel("本操作员今日记账", {bookingsNote_, bookings_}, this));
  right->addWidget(Panel("待处理的开基交收（290）", {deliveriesNote_, deliveries_}, this));
  right->addWidget(Panel("今日及下一交易日到期的冻结", {freezesNote_, freezes_}, this));
  right->addStretch(1);
  auto* layout = new QGridLayout(this);
  layout->addWidget(stamp_, 0, 0, 1, 2);
  layout->addLayout(left, 1, 0);
  layout->addLayout(right, 1, 1);
  layout->setColumnStretch(0, 2);
  layout->setColumnStretch(1, 3);

  auto* refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
  // With WidgetWithChildrenShortcut, F5 refreshes only while the focus is on the page or one of
  // its children.
  refresh->setContext(Qt::WidgetWithChildrenShortcut);
  connect(refresh, &QShortcut::activated, this, &TStartPage::Refresh);
  setFocusPolicy(Qt::StrongFocus);

  // Watching the viewport lets eventFilter match the page's geometry to every resize of the
  // viewport.
  viewport->installEventFilter(this);
  setGeometry(viewport->rect());
  ListRecent();
}

// The reader is freed in the destructor body, before QWidget deletes the child labels, so its
// worker is gone while the widgets its results target still exist.
TStartPage::~TStartPage() { reader_.reset(); }

bool TStartPage::eventFilter(QObject* watched, QEvent* event) {
  // parentWidget is the viewport the page was built on, so only the viewport's resizes move the
  // page.
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    auto* list = dynamic_cast<TLumListView*>(watched);
    // Enter is handled only while the list itself has focus; returning true keeps the key from
    // reaching the list.
    if (list && (key == Qt::Key_Return || key == Qt::Key_Enter) && list->hasFocus()) {
      OpenRow(list);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TStartPage::ShowAndRefresh() {
  setGeometry(parentWidget()->rect());
  show();
  raise();
  setFocus(Qt::OtherFocusReason);
  Refresh();
}

void TStartPage::Refresh() {
  const QString reading = QStringLiteral("正在读取…");
  // With the right held, the note shows the reading text. Without it, the note names the menu, for
  // example "没有「280 …」的权限，不读取", and the list is shown only if it still holds rows.
  const auto note = [&](QLabel* label, TLumListView* list, std::int16_t menu) {
    if (holds_(menu))
      label->setText(reading);
    else
      SetListNote(label, list, ToQ("没有「" + MenuCaption(menu) + "」的权限，不读取"));
  };
  day_->setText(reading);
  backups_->setText(reading);
  note(bookingsNote_, bookings_, 280);
  note(deliveriesNote_, deliveries_, 290);
  // The freezes panel is read when either right is held; the request below sets CashFreezes and
  // StockFreezes separately.
  if (holds_(271) || holds_(273))
    freezesNote_->setText(reading);
  else
    SetListNote(freezesNote_, freezes_, ToQ("没有「" + MenuCaption(271) + "」或「" + MenuCaption(273) + "」的权限，不读取"));
  ReadServer();
  stamp_->setText(reading);
  // The page's own connection goes to the middleware of the session: made
  // again after the session has moved to the next middleware of its list,
  // and by a later refresh when it could not be made (the CA file
  // unreadable).
  const TServerAddress server = session_.Server();
  // An idle reader is replaced when the session's server has changed. A busy one is kept, so its
  // read finishes on the old connection and a later refresh changes it.
  if (reader_ && !reader_->Busy() && (server.Host != readerServer_.Host || server.Port != readerServer_.Port))
    reader_.reset();
  if (!reader_) {
    readerServer_ = server;
    try {
      reader_ = std::make_unique<TStartReader>(session_.NewCompanionClient(), [this](TPanelResult result) {
        // From the worker: the page outlives it (its destructor waits), and
        // an outcome still queued when the page goes is dropped with it.
        QMetaObject::invokeMethod(
            this, [this, result = std::move(result)] { Show(result); }, Qt::QueuedConnection);
      });
    } catch (const Error& e) {
      // The reason is kept so that the failure texts below can show it.
      readerError_ = e.what();
    }
  }
  if (!reader_) {
    stamp_->setText(QStringLiteral("无法读取（F5 重试）"));
    const QString failed = Failed(readerError_);
    day_->setText(failed);
    // backups_ shows rich text, so its failure text is HTML-escaped; the other labels take plain
    // text.
    backups_->setText(failed.toHtmlEscaped());
    for (QLabel* label : {bookingsNote_, deliveriesNote_, freezesNote_})
      if (label->text() == reading) label->setText(failed);
    return;
  }
  // reading_ stays true until Show gets the Done of the current batch, and WaitForReads waits on
  // it.
  reading_ = true;
  TStartRequest request;
  request.OpCode = session_.Context().OpCode;
  request.BusinessDate = session_.BusinessDate();
  request.Bookings = holds_(280);
  request.Deliveries = holds_(290);
  request.CashFreezes = holds_(271);
  request.StockFreezes = holds_(273);
  // The request carries batch_ + 1, and batch_ takes that number only when Start accepts it. For
  // example, with batch_ at 4 and a read still running, Start refuses: batch_ stays 4, and the
  // Done of batch 4 sees again_ and refreshes.
  request.Batch = batch_ + 1;
  if (reader_->Start(request))
    batch_ = request.Batch;
  else
    again_ = true;  // after the read going on
}

bool TStartPage::WaitForReads(int ms) {
  QElapsedTimer timer;
  timer.start();
  // The 50 ms timer gives WaitForMoreEvents an event to wake on, so the loop checks the deadline
  // even when nothing else happens.
  QTimer wake;  // wakes the wait below now and then
  wake.start(50);
  while (reading_ && timer.elapsed() < ms) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return !reading_;
}

void TStartPage::Show(const TPanelResult& result) {
  switch (result.Panel) {
    case TStartPanel::Done:
      if (result.Batch != batch_) return;  // the end of a read before the last one started
      if (again_) {
        again_ = false;
        Refresh();
      } else {
        reading_ = false;
        stamp_->setText(QStringLiteral("读取于 ") + QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) +
                        QStringLiteral("（F5 刷新）"));
      }
      return;
    case TStartPanel::Day:
      if (!result.Error.empty())
        day_->setText(Failed(result.Error));
      else
        day_->setText(ToQ(DateText(result.InitDate) + (GetDate() == result.InitDate ? "（已初始化）" : "（未初始化）")));
      return;
    case TStartPanel::Backups:
      ShowBackups(result);
      return;
    case TStartPanel::Bookings:
      ShowBookings(result);
      return;
    case TStartPanel::Deliveries:
      ShowDeliveries(result);
      return;
    case TStartPanel::Freezes:
      ShowFreezes(result);
      return;
  }
}

void TStartPage::ShowBackups(const TPanelResult& result) {
  if (!result.Error.empty()) {
    backups_->setText(Failed(result.Error).toHtmlEscaped());
    return;
  }
  QString rows;
  for (std::size_t i = 0; i < result.Backups.size(); ++i) {
    const TBackupJob& job = result.Backups[i];
    std::string state = "没有记录";
    if (job.Recorded) {
      state = FlagMeaning(job.Flag);
      // A recorded job with date 0 shows only its flag's meaning, without a start time.
      if (job.Date != 0) state += "（" + DateText(job.Date) + " " + TimeText(job.Time) + " 开始）";
    }
    // Rows are numbered from 1, and the type name at each position comes from kBackupKinds.
    rows += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                .arg(i + 1)
                .arg(QString::fromUtf8(kBackupKinds[i]), Html(state));
  }
  backups_->setText(QStringLiteral("<table cellspacing=\"4\"><tr><th>类型</th><th>备份</th><th>状态</th></tr>") + rows +
                    QStringLiteral("</table>"));
}

void TStartPage::ShowBookings(const TPanelResult& result) {
  if (!result.Error.empty()) {
    Fill(bookings_, {});
    SetListNote(bookingsNote_, bookings_, Failed(result.Error));
    return;
  }
  // The newest first.
  std::vector<TListRow> rows;
  for (auto b = result.Bookings.rbegin(); b != result.Bookings.rend(); ++b)
    rows.push_back({{std::to_string(b->Serial), std::to_string(b->Flag), std::to_string(b->Account),
                     FloatAsComma(b->Amount, 2)},
                    BookingMenu(b->Flag)});
  Fill(bookings_, rows);
  SetListNote(bookingsNote_, bookings_,
              rows.empty() ? QStringLiteral("今日没有记账")
                           : QStringLiteral("共%1笔；双击一笔打开记这类账的窗口").arg(rows.size()));
}

void TStartPage::ShowDeliveries(const TPanelResult& result) {
  if (!result.Error.empty()) {
    Fill(deliveries_, {});
    SetListNote(deliveriesNote_, deliveries_, Failed(result.Error));
    return;
  }
  std::vector<TListRow> rows;
  for (const TDeliveryRow& d : result.Deliveries)
    rows.push_back({{std::to_string(d.Project), std::to_string(d.Account), d.Code, std::to_string(d.Flag), d.Caption,
                     FloatAsComma(d.Amount, 2)},
                    290});
  Fill(deliveries_, rows);
  SetListNote(deliveriesNote_, deliveries_,
              rows.empty() ? QStringLiteral("今日没有待处理的开基交收") : QStringLiteral("共%1笔").arg(rows.size()));
}

// Unlike the other panels, rows that came with an error are still listed, and the note puts the
// failure first: error "x" with two rows gives "读取失败：x；共2笔".
void TStartPage::ShowFreezes(const TPanelResult& result) {
  std::vector<TListRow> rows;
  for (const TFreezeRow& f : result.Freezes) {
    // Flags "1" and "3" are named by kind, stock or cash; any other flag is shown as it was read.
    const std::string flag = f.Flag == "1" ? (f.Stock ? "股票正冻结" : "资金正冻结")
                             : f.Flag == "3" ? (f.Stock ? "股票正解冻" : "资金正解冻")
                                             : f.Flag;
    const std::string project = std::to_string(f.Project) + (f.ProjectName.empty() ? "" : " " + f.ProjectName);
    rows.push_back({{f.Stock ? "股票" : "资金", DateText(f.Expiry), project, std::to_string(f.Account), f.Code,
                     f.Stock ? FloatAsComma(f.Figure, 0) : FloatAsComma(f.Figure, 2), flag},
                    static_cast<std::int16_t>(f.Stock ? 273 : 271)});
  }
  Fill(freezes_, rows);
  QString note = rows.empty() ? QStringLiteral("今日及下一交易日没有到期的冻结") : QStringLiteral("共%1笔").arg(rows.size());
  if (!result.Error.empty()) note = Failed(result.Error) + (rows.empty() ? QString() : "；" + note);
  SetListNote(freezesNote_, freezes_, note);
}

void TStartPage::SetListNote(QLabel* note, TLumListView* list, const QString& text) {
  note->setText(text);
  // The list is visible only while it holds rows, so an empty or unread panel shows its note
  // alone.
  list->setVisible(list->Count() > 0);
}

void TStartPage::OpenRow(TLumListView* list) {
  const QTreeWidgetItem* item = list->currentItem();
  if (!item) return;
  const auto menu = static_cast<std::int16_t>(item->data(0, kMenuRole).toInt());
  // 0 is also what toInt returns when a row carries no menu number.
  if (menu == 0) return;
  if (!holds_(menu)) {
    // Any list other than the bookings and deliveries lists gets its refusal in the freezes note.
    QLabel* note = list == bookings_ ? bookingsNote_ : list == deliveries_ ? deliveriesNote_ : freezesNote_;
    note->setText(ToQ("没有「" + MenuCaption(menu) + "」的权限"));
    return;
  }
  open_(menu);
}

void TStartPage::ReadServer() {
  const TServerAddress server = session_.Server();
  std::string state = "已断开";
  // A state not listed in the cases keeps 已断开, the same text as Down.
  switch (session_.Client().LinkState()) {
    case TCommClient::TLinkState::Connected: state = "已连接"; break;
    case TCommClient::TLinkState::Reconnecting: state = "正在重新连接"; break;
    case TCommClient::TLinkState::Down: break;
  }
  server_->setText(ToQ(server.Host + ":" + std::to_string(server.Port) + "，" + state));
}

std::string TStartPage::Caption(std::int16_t menuNo) const {
  const auto item = std::find_if(module_.Menu().begin(), module_.Menu().end(),
                                 [menuNo](const TModuleMenuItem& m) { return m.MenuNo == menuNo; });
  // Empty when the module's menu has no item with that number.
  return item == module_.Menu().end() ? std::string() : item->Caption;
}

std::string TStartPage::MenuCaption(std::int16_t menuNo) const {
  const std::string caption = Caption(menuNo);
  // Example: 280 with the caption "X" gives "280 X"; with no caption it gives just "280".
  return std::to_string(menuNo) + (caption.empty() ? "" : " " + caption);
}

void TStartPage::NoteOpened(std::int16_t menuNo) {
  // Removing any earlier entry keeps each menu in the list only once: [5,3,7] opening 3 becomes
  // [3,5,7], then the list is cut to kRecentCount.
  recentMenus_.erase(std::remove(recentMenus_.begin(), recentMenus_.end(), menuNo), recentMenus_.end());
  recentMenus_.insert(recentMenus_.begin(), menuNo);
  if (recentMenus_.size() > kRecentCount) recentMenus_.resize(kRecentCount);
  ListRecent();
}

void TStartPage::ListRecent() {
  // Later: the list changes while one of its buttons is being clicked.
  while (QLayoutItem* item = recent_->takeAt(0)) {
    if (QWidget* old = item->widget()) {
      // Clearing the name and hiding the button right away leave only the new buttons findable as
      // startRecentN while the old ones wait for deleteLater.
      old->setObjectName(QString());
      old->hide();
      old->deleteLater();
    }
    delete item;
  }
  if (recentMenus_.empty()) {
    recent_->addWidget(new QLabel(QStringLiteral("本次签到后还没有打开过窗口"), recentBox_));
    return;
  }
  for (std::size_t i = 0; i < recentMenus_.size(); ++i) {
    const std::int16_t menuNo = recentMenus_[i];
    auto* button = new QPushButton(ToQ(std::to_string(menuNo) + "  " + Caption(menuNo)), recentBox_);
    button->setObjectName(QStringLiteral("startRecent%1").arg(i + 1));
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("text-align: left"));
    // The lambda captures the menu number rather than the index, so each button opens the menu it
    // shows.
    connect(button, &QPushButton::clicked, this, [this, menuNo] { open_(menuNo); });
    recent_->addWidget(button);
  }
}

}  // namespace lum
