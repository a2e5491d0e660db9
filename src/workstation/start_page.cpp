#include "workstation/start_page.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "host/comm_client.h"
#include "host/controls/host_ui.h"
#include "host/lumutils.h"
#include "host/message_box.h"
#include "host/request.h"
#include "host/system_info.h"
#include "protocol/error.h"
#include "sqltexts/cash_texts.h"
#include "workstation/module_library.h"
#include "workstation/session.h"

namespace lum {
namespace {

// The cash functions the deposit window's journal lists.
constexpr const char* kCashFlags = "20300,20301,20304,20305,20306,20310,20311,20312,20313,20323";

// Keeps the text of every box shown while it lives instead of showing it:
// a panel's read puts the reason in the panel, not in a box over the frame.
class TKeptMessages : public TMessageService {
 public:
  TKeptMessages() : previous_(SetMessageService(this)) {}
  ~TKeptMessages() override { SetMessageService(previous_); }
  TKeptMessages(const TKeptMessages&) = delete;
  TKeptMessages& operator=(const TKeptMessages&) = delete;
  MsgResult Show(MsgKind, const std::string& text, MsgButtons, const std::string&) override {
    kept += (kept.empty() ? "" : "；") + text;
    return MsgResult::Ok;
  }
  std::string kept;

 private:
  TMessageService* previous_;
};

std::string DateText(std::int32_t date) {
  try {
    return IntToDate(date);
  } catch (const std::exception&) {
    return "未知";
  }
}

QGroupBox* Panel(const char* title, QWidget* content, QWidget* parent) {
  auto* box = new QGroupBox(QString::fromUtf8(title), parent);
  auto* layout = new QVBoxLayout(box);
  layout->addWidget(content);
  return box;
}

QLabel* PanelLabel(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QLatin1String(name));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setWordWrap(true);
  return label;
}

QString Html(const std::string& text) { return ToQ(text).toHtmlEscaped(); }

}  // namespace

TStartPage::TStartPage(TSession& session, const TModuleLibrary& module, std::function<void(std::int16_t)> open,
                       QWidget* viewport)
    : QWidget(viewport), session_(session), module_(module), open_(std::move(open)) {
  setObjectName(QStringLiteral("startPage"));
  setAutoFillBackground(true);
  day_ = PanelLabel("startDay", this);
  server_ = PanelLabel("startServer", this);
  bookings_ = PanelLabel("startBookings", this);
  bookings_->setTextFormat(Qt::RichText);
  recentBox_ = new QWidget(this);
  recent_ = new QVBoxLayout(recentBox_);
  recent_->setContentsMargins(0, 0, 0, 0);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Panel("业务日期", day_, this));
  layout->addWidget(Panel("中间件", server_, this));
  layout->addWidget(Panel("本操作员今日记账", bookings_, this));
  layout->addWidget(Panel("最近使用的窗口", recentBox_, this));
  layout->addStretch(1);

  auto* refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
  refresh->setContext(Qt::WidgetWithChildrenShortcut);
  connect(refresh, &QShortcut::activated, this, &TStartPage::Refresh);
  setFocusPolicy(Qt::StrongFocus);

  viewport->installEventFilter(this);
  setGeometry(viewport->rect());
  ListRecent();
}

bool TStartPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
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
  day_->setText(reading);
  server_->setText(reading);
  bookings_->setText(reading);
  // One panel a turn, so that the frame paints and answers in between.
  QPointer<TStartPage> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    self->ReadDay();
    QTimer::singleShot(0, self, [self] {
      if (!self) return;
      self->ReadServer();
      QTimer::singleShot(0, self, [self] {
        if (self) self->ReadBookings();
      });
    });
  });
}

void TStartPage::ReadDay() {
  TSystemInfo* info = session_.Context().SystemInfo;
  if (!info) {
    day_->setText(QStringLiteral("读取失败：未签到"));
    return;
  }
  TKeptMessages kept;
  if (!info->Load()) {
    day_->setText(ToQ("读取失败：" + kept.kept));
    return;
  }
  const bool initialised = GetDate() == info->InitDate;
  day_->setText(ToQ(DateText(info->InitDate) + (initialised ? "（已初始化）" : "（未初始化）")));
}

void TStartPage::ReadServer() {
  const TServerAddress server = session_.Server();
  std::string state = "已断开";
  switch (session_.Client().LinkState()) {
    case TCommClient::TLinkState::Connected: state = "已连接"; break;
    case TCommClient::TLinkState::Reconnecting: state = "正在重新连接"; break;
    case TCommClient::TLinkState::Down: break;
  }
  server_->setText(ToQ(server.Host + ":" + std::to_string(server.Port) + "，" + state));
}

void TStartPage::ReadBookings() {
  CashJournalFilter filter;
  filter.opCode = session_.Context().OpCode;
  filter.today = filter.from = filter.to = session_.BusinessDate();
  filter.allFlags = kCashFlags;
  filter.ownOnly = true;
  try {
    auto reply = SqlQueryOn(session_.Client(), CashGridText(CashJournalQuery(filter)));
    QString rows;
    int count = 0;
    for (TUnpackSection& s = reply->GetSection(0); !s.Eof(); s.Next(), ++count) {
      char amount[48];
      std::snprintf(amount, sizeof amount, "%.2f", s.FieldByName("en_occur_balance").AsFloat());
      rows += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td align=\"right\">%4</td></tr>")
                  .arg(s.FieldByName("l_serial_no").AsInteger())
                  .arg(s.FieldByName("l_busin_flag").AsInteger())
                  .arg(s.FieldByName("l_workgroup_id").AsInteger())
                  .arg(QString::fromLatin1(amount));
    }
    if (count == 0) {
      bookings_->setText(QStringLiteral("今日没有记账"));
      return;
    }
    bookings_->setText(QStringLiteral("<table cellspacing=\"4\"><tr><th>流水号</th><th>功能</th><th>帐号</th>"
                                      "<th>发生金额</th></tr>") +
                       rows + QStringLiteral("</table>"));
  } catch (const Error& e) {
    bookings_->setText(QStringLiteral("读取失败：") + Html(e.what()));
  }
}

void TStartPage::NoteOpened(std::int16_t menuNo) {
  recentMenus_.erase(std::remove(recentMenus_.begin(), recentMenus_.end(), menuNo), recentMenus_.end());
  recentMenus_.insert(recentMenus_.begin(), menuNo);
  if (recentMenus_.size() > kRecentCount) recentMenus_.resize(kRecentCount);
  ListRecent();
}

void TStartPage::ListRecent() {
  // Later: the list changes while one of its buttons is being clicked.
  while (QLayoutItem* item = recent_->takeAt(0)) {
    if (QWidget* old = item->widget()) {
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
    const auto item = std::find_if(module_.Menu().begin(), module_.Menu().end(),
                                   [menuNo](const TModuleMenuItem& m) { return m.MenuNo == menuNo; });
    const std::string caption = item == module_.Menu().end() ? std::string() : item->Caption;
    auto* button = new QPushButton(ToQ(std::to_string(menuNo) + "  " + caption), recentBox_);
    button->setObjectName(QStringLiteral("startRecent%1").arg(i + 1));
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("text-align: left"));
    connect(button, &QPushButton::clicked, this, [this, menuNo] { open_(menuNo); });
    recent_->addWidget(button);
  }
}

}  // namespace lum
