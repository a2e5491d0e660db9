// The sign-on dialog: middleware addresses, the CA file of their
// certificates, operator code and password; OK signs the session on and
// closes the dialog only when that succeeded.
#pragma once
#include <QDialog>

class QLineEdit;
class QLabel;

namespace lum {

class TSession;

class TSignOnDialog : public QDialog {
 public:
  // `server` ("HOST:PORT[,...]"), `opCode` and `tlsCa` (the CA file; empty
  // for plain TCP) prefill the fields; `stationNo` is the workstation number
  // the session signs on with.
  TSignOnDialog(TSession& session, const QString& server, std::int32_t opCode, std::int32_t stationNo,
                const QString& tlsCa = {}, QWidget* parent = nullptr);

  QString ServerText() const;
  QString TlsCaText() const;

 private:
  void TrySignOn();

  TSession& session_;
  std::int32_t stationNo_;
  QLineEdit* server_;
  QLineEdit* tlsCa_;
  QLineEdit* operator_;
  QLineEdit* password_;
  QLabel* error_;
};

}  // namespace lum
