// TfrmCommProgressX: the small waiting box shown during long exchanges with
// the middleware ("通讯状态显示"). One instance at a time, owned by the
// application; its "停止" button asks "确定要停止吗" and, when confirmed,
// records a stop request that ProgressStopped() and every running
// TRunGuard report.
#pragma once
#include <QDialog>
#include <string>

class QLabel;
class QPushButton;

namespace lum {

class TfrmCommProgressX : public QDialog {
 public:
  explicit TfrmCommProgressX(QWidget* parent = nullptr);

  QLabel* Panel() const { return panel_; }
  QLabel* Caption2() const { return caption2_; }
  QPushButton* StopButton() const { return stop_; }
  bool Stopped() const { return stopped_; }
  void StopClick();

 private:
  QLabel* panel_;
  QLabel* caption2_;
  QPushButton* stop_;
  bool stopped_ = false;
};

// Creates the box on first use, lets pending messages run, shows `text1`
// in the panel (unless a stop was requested) and `text2`, when not empty,
// in the second caption.
void ShowProgress(const std::string& text1, const std::string& text2 = {});
// Frees the box.
void HideProgress();
// True once "停止" was confirmed in the box now shown.
bool ProgressStopped();
// The box now shown, or nullptr.
TfrmCommProgressX* ProgressBox();

}  // namespace lum
