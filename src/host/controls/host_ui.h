// The host's user-interface services shared by the workstation and the
// module: the MDI area that operation windows join, the help action, the
// input-method reset, exception-safe handler calls and text conversion.
#pragma once
#include <QString>
#include <functional>
#include <string>

class QMdiArea;
class QWidget;

namespace lum {

// UTF-8 std::string <-> QString.
inline QString ToQ(const std::string& text) { return QString::fromStdString(text); }
inline std::string ToStd(const QString& text) { return text.toStdString(); }

// The main window's MDI area (not owned); nullptr until the workstation sets
// it, or after it is gone.
void SetMdiArea(QMdiArea* area);
QMdiArea* MdiArea();

// Shows `form` as a child window of the MDI area, destroyed when closed; with
// no MDI area as a top-level window destroyed when closed. Returns the widget
// that frames it (the MDI sub-window, or the form itself). A TLumForm gets
// the frame of its border style (a fixed one keeps the form's size).
QWidget* ShowAsMdiChild(QWidget* form);

// Runs `handler`; a lum::Error or any other exception it raises is shown in
// an error box and does not pass. True when the handler returned normally.
bool InvokeSafely(const std::function<void()>& handler);

// Shows the help topic `topicFile` ("增加项目股票.htm") of the help folder
// beside the executable (help/html/Ordane/) in the workstation's help
// viewer, or, when that page does not exist, an information box naming it.
void ShowHelpTopic(const std::string& topicFile);

// Shows `text` as the reason of a refusal or an outcome that opens no box
// ("证券代码999999不存在") in the status bar of the main window that holds
// the MDI area, in its field named "statusReason"; "" clears it. Without
// that main window the reason is only kept for StatusReason.
void ShowStatusReason(const std::string& text);
// The reason shown last; "" when none is shown.
std::string StatusReason();
// How many times ShowStatusReason has run: the kit tells by it whether a
// handler showed a reason of its own.
unsigned long StatusReasonCount();

// Loads Qt's own Chinese texts (the standard buttons read 是, 否, 确定, 取消)
// from Qt's translation folder; false when they are not installed.
bool InstallQtTranslations();

// Walks every widget below `component`, depth first, and leaves each that
// accepts input-method text with no preselected input mode (Latin input
// preferred, nothing else hinted).
void ResetInputMethods(QWidget* component);

}  // namespace lum
