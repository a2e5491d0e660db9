// The workstation: signs on to the middleware, loads the module and opens
// its windows per menu command; with --tour it pictures every built window
// without a display and exits.
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QMessageBox>
#include <QSettings>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "host/controls/dialogs.h"
#include "host/controls/grid/treelist.h"
#include "host/controls/host_ui.h"
#include "host/controls/qt_messages.h"
#include "protocol/constants.h"
#include "protocol/error.h"
#include "workstation/layout_store.h"
#include "workstation/main_window.h"
#include "workstation/module_library.h"
#include "workstation/options.h"
#include "workstation/session.h"
#include "workstation/sign_on_dialog.h"
#include "workstation/tour.h"
#include "workstation/ui_probe.h"

namespace {

constexpr const char* kUsage =
    "usage: workstation [--server HOST:PORT[,HOST:PORT...]] [--tls-ca FILE] [--operator CODE] [--reset-layout]\n"
    "       workstation --tour DIR [--server HOST:PORT[,...]] [--tls-ca FILE] [--operator CODE]\n"
    "--tls-ca: reach every middleware over TLS, trusting the certificates FILE's authorities issued\n"
    "for the host name of its address (the tour reads the password from MW_PASSWORD)\n"
    "--reset-layout: forget every operator's window places, sizes and project and account choices\n"
    "and grid columns\n";

// The font is applied only when that family is installed, at 9 points; otherwise Qt's default font
// stays.
void UseChineseFont() {
  const QString family = QStringLiteral("WenQuanYi Micro Hei");
  if (QFontDatabase::families().contains(family)) QApplication::setFont(QFont(family, 9));
}

// Signs on without the dialog, shows the main window and runs the tour. It returns 2 when setup
// fails, 1 when the tour reports any failure and 0 otherwise.
int Tour(const lum::TOptions& options, const std::vector<lum::TServerAddress>& servers, const std::string& tlsCa,
         std::int32_t stationNo, const lum::TModuleLibrary& module) {
  // The tour has no sign-on dialog, so the password can come only from the environment.
  const char* password = std::getenv("MW_PASSWORD");
  if (!password) {
    std::cerr << "workstation: MW_PASSWORD is not set\n";
    return 2;
  }
  lum::TSession session;
  session.SetTlsCa(tlsCa);
  // Without --operator, the demo operator signs on.
  const std::int32_t opCode = options.Operator.value_or(lum::kDemoOperator);
  const std::string reason = session.SignOn(servers, opCode, password, stationNo);
  if (!reason.empty()) {
    std::cerr << "workstation: sign-on failed: " << reason << "\n";
    return 2;
  }
  lum::TMainWindow window(session, module);
  window.resize(1280, 860);
  window.show();
  const int failures = lum::RunTour(window, module, *options.TourDir, std::cout);
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // These names are set before the default-constructed QSettings further down, so that object
  // reads the same store that the layout code opens by these names.
  QApplication::setOrganizationName(QStringLiteral("lumwin"));
  QApplication::setApplicationName(QStringLiteral("workstation"));
  QApplication::setApplicationDisplayName(QStringLiteral("委托资产管理工作站"));
  QApplication::setWindowIcon(lum::TMainWindow::Icon());  // dialogs and boxes too
  UseChineseFont();
  lum::InstallQtTranslations();
  // The probe exists only when LUM_UI_PROBE names a folder, and it lives until main returns.
  std::unique_ptr<lum::TUiProbe> probe;
  if (const QString folder = qEnvironmentVariable("LUM_UI_PROBE"); !folder.isEmpty())
    probe = std::make_unique<lum::TUiProbe>(folder);

  std::vector<std::string> args;
  // argv[0], the program name, is left out of the options.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  lum::TOptions options;
  try {
    options = lum::ParseOptions(args);
  } catch (const lum::Error& e) {
    std::cerr << "workstation: " << e.what() << "\n" << kUsage;
    return 2;
  }

  // Layouts are reset before any window opens, so nothing saved earlier is restored in this run.
  if (options.ResetLayout) lum::ResetLayouts();
  QSettings settings;
  // With no saved server, the fallback is the local host on the demo port.
  const QString defaultServer = QStringLiteral("127.0.0.1:") + QString::number(lum::kDemoPort);
  const QString serverText = options.Server ? lum::ToQ(lum::FormatServers(*options.Server))
                                            : settings.value(QStringLiteral("server"), defaultServer).toString();
  // The CA file goes with the server list: a list given on the command line
  // is reached plain unless --tls-ca is given too.
  const QString tlsCa = options.TlsCa   ? lum::ToQ(*options.TlsCa)
                        : options.Server ? QString()
                                         : settings.value(QStringLiteral("tlsCa")).toString();
  // The station number is taken only from the settings, never from the command line.
  const std::int32_t stationNo = settings.value(QStringLiteral("station"), lum::kDefaultStationNo).toInt();
  const QString modulePath =
      settings.value(QStringLiteral("module"), QDir(QApplication::applicationDirPath()).filePath("liblummodule.so"))
          .toString();

  lum::TModuleLibrary module;
  // An empty string means the module loaded. The error goes to stderr in tour mode and to a
  // message box otherwise.
  const std::string loadError = module.Load(lum::ToStd(modulePath));

  if (options.TourDir) {
    if (!loadError.empty()) {
      std::cerr << "workstation: " << loadError << "\n";
      return 2;
    }
    const auto servers = lum::ParseServers(lum::ToStd(serverText));
    if (!servers) {
      std::cerr << "workstation: bad middleware address " << lum::ToStd(serverText) << "\n";
      return 2;
    }
    return Tour(options, *servers, lum::ToStd(tlsCa), stationNo, module);
  }

  // The message and file-dialog hosts outlive every sign-on; each main window is attached to them
  // while it runs.
  lum::TQtMessages messages;
  lum::TQtFileDialogs files;
  if (!loadError.empty()) {
    lum::ShowErrorBox(loadError);
    return 1;
  }
  lum::TSession session;
  // A change of operator closes the main window; the session is signed off
  // (nothing of the operator kept) and the sign-on dialog comes again.
  QString server = serverText;
  QString ca = tlsCa;
  for (;;) {
    // The dialog is prefilled with the server and CA from the last sign-on, so a switch of
    // operator starts from them.
    lum::TSignOnDialog signOn(session, server, options.Operator.value_or(lum::kDemoOperator), stationNo, ca);
    if (signOn.exec() != QDialog::Accepted) return 0;
    server = signOn.ServerText();
    ca = signOn.TlsCaText();
    // A server list given on the command line is never saved. The CA is saved only when neither
    // the server nor the CA came from the command line.
    if (!options.Server) settings.setValue(QStringLiteral("server"), server);
    if (!options.Server && !options.TlsCa) settings.setValue(QStringLiteral("tlsCa"), ca);

    int status = 0;
    bool switching = false;
    {
      lum::TMainWindow window(session, module);
      messages.SetMainWindow(&window);
      window.resize(1280, 860);
      window.show();
      status = app.exec();
      // The flag is read before the window is destroyed; it tells a switch of operator apart from
      // a plain exit.
      switching = window.SwitchRequested();
      messages.SetMainWindow(nullptr);
    }
    session.SignOff();
    // Nor does the kit keep the operator's layouts' owner or last reason.
    lum::TdxTreeList::SetLayoutOwner({});
    lum::ShowStatusReason({});
    // A plain exit returns the event loop's status; a switch loops back to the sign-on dialog.
    if (!switching) return status;
  }
}
