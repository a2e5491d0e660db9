// A probe for driving the workstation from outside (the real-input check):
// when asked through a file it writes what the operator sees as text, and a
// picture of the screen. Off unless the workstation is started with
// LUM_UI_PROBE naming a folder.
#pragma once
#include <QObject>
#include <QString>

class QTimer;

namespace lum {

// Every 25 ms looks for "NAME.req" files in its folder; for each it writes
// "NAME.state" (and, when the request file says "picture", "NAME.png") and
// removes the request. The state file appears complete (written aside and
// renamed). Its lines, fields separated by tabs, positions as screen
// coordinates of the centre:
//   active  title                           (the active window, if any)
//   focus   objectName  class               (the focus control; with no active
//                                            window, the main window's)
//   modal   class  title  text             (the open modal dialog, if any)
//   button  text  x  y                      (its buttons)
//   widget  objectName  class  x  y  enabled  visible  text
//                                           (the named widgets of the active
//                                            window or MDI child, then those
//                                            of the main window outside its
//                                            MDI children)
//   item    row  text  x  y                 (the rows of an open list or menu)
class TUiProbe : public QObject {
 public:
  explicit TUiProbe(const QString& folder, QObject* parent = nullptr);

  // The state as the file holds it.
  static QString State();

 private:
  void Poll();
  QString folder_;
  QTimer* timer_;
};

}  // namespace lum
