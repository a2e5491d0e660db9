// The one message-box service of the workstation. Every message the
// operator sees (errors, information, warnings, questions) goes through the
// installed TMessageService; the workstation installs its dialog
// implementation, tests a TRecordingMessages, and without either the
// console implementation answers.
#pragma once
#include <deque>
#include <iosfwd>
#include <string>
#include <vector>

namespace lum {

enum class MsgKind { Error, Information, Warning, Question };
// Yes: one "是" button, nothing to choose (answers Yes).
enum class MsgButtons { Ok, YesNo, OkCancel, Yes };
enum class MsgResult { Ok, Cancel, Yes, No };

class TMessageService {
 public:
  virtual ~TMessageService() = default;
  // Shows `text` with the title `caption` (empty: the application's title)
  // and returns the button the operator chose.
  virtual MsgResult Show(MsgKind kind, const std::string& text, MsgButtons buttons, const std::string& caption) = 0;
};

// The installed service; the console service when none was installed.
TMessageService& Messages();
// Installs `service` (not owned; nullptr restores the console service) and
// returns the previous one (nullptr when it was the console service).
TMessageService* SetMessageService(TMessageService* service);

// Error box, one OK button.
void ShowErrorBox(const std::string& text, const std::string& caption = {});
// Information box, one OK button.
void ShowInfoBox(const std::string& text, const std::string& caption = {});
// Warning box, one OK button.
void ShowWarningBox(const std::string& text, const std::string& caption = {});
// Question with Yes/No; true for Yes.
bool AskYesNo(const std::string& text, const std::string& caption = {});
// Question with OK/Cancel; true for OK.
bool AskOkCancel(const std::string& text, const std::string& caption = {});

// Writes each message as one line to `out` ("[错误] text") and reads the
// answer to a question from `in` ("y"/"yes"/"ok" mean Yes/OK); at end of
// input or any other answer it answers No/Cancel.
class TConsoleMessages : public TMessageService {
 public:
  TConsoleMessages(std::istream& in, std::ostream& out) : in_(in), out_(out) {}
  MsgResult Show(MsgKind kind, const std::string& text, MsgButtons buttons, const std::string& caption) override;

 private:
  std::istream& in_;
  std::ostream& out_;
};

// Records every message and answers questions from a script.
class TRecordingMessages : public TMessageService {
 public:
  struct Entry {
    MsgKind kind;
    std::string text;
    MsgButtons buttons;
    std::string caption;
  };

  // Installs itself for its lifetime and restores the previous service.
  TRecordingMessages();
  ~TRecordingMessages() override;
  TRecordingMessages(const TRecordingMessages&) = delete;
  TRecordingMessages& operator=(const TRecordingMessages&) = delete;

  // Queues the answer of the next question; without queued answers a
  // question gets No (Yes/No) or Cancel (OK/Cancel).
  void Answer(MsgResult result) { answers_.push_back(result); }
  MsgResult Show(MsgKind kind, const std::string& text, MsgButtons buttons, const std::string& caption) override;

  const std::vector<Entry>& Entries() const { return entries_; }
  // The texts of all messages so far, in order.
  std::vector<std::string> Texts() const;
  void Clear() { entries_.clear(); }

 private:
  TMessageService* previous_;
  std::deque<MsgResult> answers_;
  std::vector<Entry> entries_;
};

}  // namespace lum
