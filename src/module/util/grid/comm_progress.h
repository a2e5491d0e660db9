// TfrmCommProgressX: the small waiting box shown during long exchanges with
// the middleware ("通讯状态显示"). One instance at a time, owned by the
// application; its "停止" button asks "确定要停止吗" and, when confirmed,
// records a stop request that ProgressStopped() and every running
// TRunGuard report. A run that knows its length shows its count
// ("8,600 / 46,368") and a bar below the panel. The box takes the keyboard
// when it first shows, so Space or Return on "停止" and Esc ask the same.
#pragma once
#include <QDialog>
#include <cstdint>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

namespace lum {

class TfrmCommProgressX : public QDialog {
 public:
  explicit TfrmCommProgressX(QWidget* parent = nullptr);

  QLabel* Panel() const { return panel_; }
  QLabel* Caption2() const { return caption2_; }
  QLabel* Count() const { return count_; }
  QProgressBar* Bar() const { return bar_; }
  QPushButton* StopButton() const { return stop_; }
  bool Stopped() const { return stopped_; }
  void StopClick();
  // Esc asks as "停止" does, instead of hiding the box.
  void reject() override { StopClick(); }

 private:
  QLabel* panel_;
  QLabel* caption2_;
  QLabel* count_;
  QProgressBar* bar_;
  QPushButton* stop_;
  bool stopped_ = false;
};

// Creates the box on first use, lets pending messages run, shows `text1`
// in the panel (unless a stop was requested) and `text2`, when not empty,
// in the second caption; with `done` of 0 or more, the count "done / total"
// and the bar (a total of 0 shows the count alone).
void ShowProgress(const std::string& text1, const std::string& text2 = {}, std::int64_t done = -1,
                  std::int64_t total = 0);
// Frees the box.
void HideProgress();
// True once "停止" was confirmed in the box now shown.
bool ProgressStopped();
// The box now shown, or nullptr.
TfrmCommProgressX* ProgressBox();

}  // namespace lum
