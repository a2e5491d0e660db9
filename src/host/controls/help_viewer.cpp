/*
 * Keeps one help window for the whole process. Viewer holds a guarded pointer to it, and
 * ShowHelpPage makes the window when that pointer is null and reuses it otherwise. The window
 * deletes itself on close, so the pointer goes null and the next request builds a fresh window.
 * Inside it a QTextBrowser shows the local pages and follows their links itself. The browser's
 * signals also set the back and forward buttons' enabled state and the window title.
 */
#include "host/controls/help_viewer.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMdiArea>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "host/controls/host_ui.h"

namespace lum {
namespace {

constexpr const char* kContents = "index.htm";

// A page browser with 目录, 后退, 前进 and 关闭; Esc closes it too.
class THelpViewer : public QWidget {
 public:
  // Qt::Window makes this a separate top-level window while it is still owned by its parent.
  explicit THelpViewer(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("helpViewer"));
    setAttribute(Qt::WA_DeleteOnClose);
    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("helpBrowser"));
    // The browser opens links itself and never hands them to another program. The search path lets
    // relative names resolve in the help folder.
    browser_->setOpenExternalLinks(false);
    browser_->setOpenLinks(true);
    browser_->setSearchPaths({HelpFolder()});
    auto* contents = Button("目录(&I)", "helpContents");
    auto* back = Button("后退(&B)", "helpBack");
    auto* forward = Button("前进(&F)", "helpForward");
    auto* close = Button("关闭(&X)", "helpClose");
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(contents, &QPushButton::clicked, this,
            [this] { browser_->setSource(QUrl::fromLocalFile(QDir(HelpFolder()).filePath(kContents))); });
    connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, browser_, &QTextBrowser::forward);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // The browser's history signals keep each button enabled only while there is a page to go to
    // in that direction.
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QWidget::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QWidget::setEnabled);
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
      const QString title = browser_->documentTitle();
      // Shows the title of the current page, or plain 帮助 when the page has none.
      setWindowTitle(title.isEmpty() ? QStringLiteral("帮助") : QStringLiteral("帮助 - ") + title);
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(contents);
    buttons->addWidget(back);
    buttons->addWidget(forward);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* all = new QVBoxLayout(this);
    all->addLayout(buttons);
    all->addWidget(browser_);
    resize(640, 560);
  }

  void Show(const QString& path) {
    browser_->setSource(QUrl::fromLocalFile(path));
    show();
    raise();
    activateWindow();
    // Focus goes to the browser so Esc and the scrolling keys act at once.
    browser_->setFocus(Qt::OtherFocusReason);
  }

 protected:
  // The window the help was asked from gets the keyboard back.
  void closeEvent(QCloseEvent* event) override {
    QWidget::closeEvent(event);
    // Runs after the base handler, handing the keyboard back to the owning window.
    if (parentWidget()) parentWidget()->activateWindow();
  }

 private:
  QPushButton* Button(const char* caption, const char* name) {
    auto* button = new QPushButton(QString::fromUtf8(caption), this);
    button->setObjectName(QLatin1String(name));
    return button;
  }

  QTextBrowser* browser_;
};

QPointer<THelpViewer>& Viewer() {
  // A QPointer, so it turns null once the self-deleting window is gone.
  static QPointer<THelpViewer> viewer;
  return viewer;
}

}  // namespace

QString HelpFolder() { return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help/html/Ordane")); }

QWidget* ShowHelpPage(const QString& path) {
  QPointer<THelpViewer>& viewer = Viewer();
  if (!viewer) {
    QMdiArea* area = MdiArea();
    // The parent is the window holding the MDI area, or none when no area is set.
    viewer = new THelpViewer(area ? area->window() : nullptr);
  }
  viewer->Show(path);
  return viewer;
}

}  // namespace lum
