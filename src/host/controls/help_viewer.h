// The workstation's help viewer: the operators' help pages (HTML files
// installed beside the executable) shown in a window of the workstation
// itself; links between the pages are followed inside it, and no other
// program is started.
#pragma once
#include <QString>

class QWidget;

namespace lum {

// The folder of the help pages: help/html/Ordane/ beside the executable.
QString HelpFolder();

// Shows the page at `path` (a file that exists) in the help viewer: one
// window, made on first use above the main window (or alone without one),
// reused and raised after, and destroyed when closed. Returns the window.
QWidget* ShowHelpPage(const QString& path);

}  // namespace lum
