/*
 * Builds the sign-on form. On OK it checks the address list and the operator code before calling
 * TSession::SignOn, and it accepts the dialog only when the returned reason is empty. A failure
 * shows the reason in red under the form and selects the password for retyping, while the other
 * fields keep what was typed. ServerText and TlsCaText return their fields trimmed.
 */
#include "workstation/sign_on_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "host/controls/host_ui.h"
#include "workstation/session.h"

namespace lum {

TSignOnDialog::TSignOnDialog(TSession& session, const QString& server, std::int32_t opCode,
                             std::int32_t stationNo, const QString& tlsCa, QWidget* parent)
    : QDialog(parent), session_(session), stationNo_(stationNo) {
  setWindowTitle(QStringLiteral("签到"));
  server_ = new QLineEdit(server, this);
  server_->setObjectName(QStringLiteral("server"));
  tlsCa_ = new QLineEdit(tlsCa, this);
  tlsCa_->setObjectName(QStringLiteral("tlsCa"));
  tlsCa_->setPlaceholderText(QStringLiteral("不填：明文连接"));
  tlsCa_->setToolTip(QStringLiteral("校验中间件证书的CA证书文件（PEM）；填写后与每个中间件都以TLS连接"));
  operator_ = new QLineEdit(QString::number(opCode), this);
  operator_->setObjectName(QStringLiteral("operator"));
  // The validator limits typing to 1..32767, the same range ParseOptions accepts for --operator;
  // an empty field can still reach TrySignOn, which refuses it.
  operator_->setValidator(new QIntValidator(1, 32767, operator_));
  password_ = new QLineEdit(this);
  password_->setObjectName(QStringLiteral("password"));
  password_->setEchoMode(QLineEdit::Password);
  error_ = new QLabel(this);
  error_->setObjectName(QStringLiteral("error"));
  error_->setStyleSheet(QStringLiteral("color: #a00000"));
  error_->setWordWrap(true);
  // Hidden until an attempt fails.
  error_->hide();

  // Wide enough for a list of two addresses or a CA file's path.
  const int fieldWidth = fontMetrics().horizontalAdvance(QLatin1Char('x')) * 40;
  server_->setMinimumWidth(fieldWidth);
  tlsCa_->setMinimumWidth(fieldWidth);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("中间件地址："), server_);
  form->addRow(QStringLiteral("CA证书文件："), tlsCa_);
  form->addRow(QStringLiteral("操作员代码："), operator_);
  form->addRow(QStringLiteral("密    码："), password_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("签到"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("退出"));
  // accepted goes to TrySignOn and not to accept, so OK leaves the dialog open while the sign-on
  // fails.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { TrySignOn(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(error_);
  layout->addWidget(buttons);
  // Focus starts in the password field, the one field the constructor does not prefill.
  password_->setFocus();
}

QString TSignOnDialog::ServerText() const { return server_->text().trimmed(); }

QString TSignOnDialog::TlsCaText() const { return tlsCa_->text().trimmed(); }

void TSignOnDialog::TrySignOn() {
  std::string reason;
  const auto servers = ParseServers(ToStd(ServerText()));
  bool numeric = false;
  // toInt sets numeric to false on empty or non-numeric text: "" gives 0 and false, so the
  // "请输入操作员代码" branch below is taken.
  const int opCode = operator_->text().toInt(&numeric);
  if (!servers) {
    reason = "中间件地址应为 主机:端口";
  } else if (!numeric || opCode < 1) {
    reason = "请输入操作员代码";
  } else {
    // The CA path is stored on the session before SignOn, which reads it for this attempt.
    session_.SetTlsCa(ToStd(TlsCaText()));
    reason = session_.SignOn(*servers, opCode, ToStd(password_->text()), stationNo_);
  }
  if (reason.empty()) {
    accept();
    return;
  }
  error_->setText(ToQ(reason));
  error_->show();
  password_->selectAll();
  password_->setFocus();
}

}  // namespace lum
