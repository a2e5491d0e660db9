/*
 * Routes every operator message to one process-wide service. Messages returns the pointer that
 * SetMessageService stored, or else a console service over standard input and standard error. The
 * Show and Ask helpers fix the kind and the button set, and reduce the answer to a bool. Both
 * implementations fall back on NoChoice, so a box that gets no usable answer resolves to its
 * negative button or its only button.
 */
#include "host/message_box.h"

#include <iostream>

namespace lum {
namespace {

TMessageService*& Installed() {
  // Shared slot behind Messages and SetMessageService; as a function-local static it is
  // initialised on first use from any file.
  static TMessageService* service = nullptr;
  return service;
}

// The answer of a box left without a choice: the negative button, or the
// only button of a one-button box.
MsgResult NoChoice(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::YesNo: return MsgResult::No;
    case MsgButtons::OkCancel: return MsgResult::Cancel;
    case MsgButtons::Yes: return MsgResult::Yes;
    case MsgButtons::Ok: break;
  }
  return MsgResult::Ok;
}

const char* KindLabel(MsgKind kind) {
  switch (kind) {
    case MsgKind::Error: return "[错误] ";
    case MsgKind::Information: return "[信息] ";
    case MsgKind::Warning: return "[警告] ";
    case MsgKind::Question: return "[询问] ";
  }
  return "";
}

}  // namespace

TMessageService& Messages() {
  // Built on the first call even when a service is installed, so the fallback exists whenever
  // SetMessageService(nullptr) is called later.
  static TConsoleMessages console(std::cin, std::cerr);
  TMessageService* s = Installed();
  return s != nullptr ? *s : console;
}

TMessageService* SetMessageService(TMessageService* service) {
  TMessageService* previous = Installed();
  Installed() = service;
  return previous;
}

void ShowErrorBox(const std::string& text, const std::string& caption) {
  Messages().Show(MsgKind::Error, text, MsgButtons::Ok, caption);
}

void ShowInfoBox(const std::string& text, const std::string& caption) {
  Messages().Show(MsgKind::Information, text, MsgButtons::Ok, caption);
}

void ShowWarningBox(const std::string& text, const std::string& caption) {
  Messages().Show(MsgKind::Warning, text, MsgButtons::Ok, caption);
}

bool AskYesNo(const std::string& text, const std::string& caption) {
  return Messages().Show(MsgKind::Question, text, MsgButtons::YesNo, caption) == MsgResult::Yes;
}

bool AskOkCancel(const std::string& text, const std::string& caption) {
  return Messages().Show(MsgKind::Question, text, MsgButtons::OkCancel, caption) == MsgResult::Ok;
}

MsgResult TConsoleMessages::Show(MsgKind kind, const std::string& text, MsgButtons buttons,
                                 const std::string& caption) {
  out_ << KindLabel(kind);
  if (!caption.empty()) out_ << caption << ": ";
  out_ << text;
  // One-button boxes need no answer: no input is read, and NoChoice gives Ok or Yes.
  if (buttons == MsgButtons::Ok || buttons == MsgButtons::Yes) {
    out_ << std::endl;
    return NoChoice(buttons);
  }
  out_ << (buttons == MsgButtons::YesNo ? " (y/n) " : " (ok/cancel) ") << std::flush;
  std::string answer;
  if (!std::getline(in_, answer)) {
    out_ << std::endl;
    return NoChoice(buttons);
  }
  // Matching is exact and per listed spelling: "yes" also confirms OK/Cancel, while "Yes", " y" or
  // an empty line count as refusal.
  bool yes = answer == "y" || answer == "Y" || answer == "yes" || answer == "ok" || answer == "OK";
  if (!yes) return NoChoice(buttons);
  return buttons == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::Ok;
}

TRecordingMessages::TRecordingMessages() : previous_(SetMessageService(this)) {}

// Puts back whatever was installed before construction, so nested recorders must end in reverse
// order of creation for each to restore a service that still lives.
TRecordingMessages::~TRecordingMessages() { SetMessageService(previous_); }

MsgResult TRecordingMessages::Show(MsgKind kind, const std::string& text, MsgButtons buttons,
                                   const std::string& caption) {
  entries_.push_back({kind, text, buttons, caption});
  // One-button messages are recorded but consume no queued answer; a queued answer is returned
  // unchecked, so queuing Ok for a Yes/No question makes AskYesNo false.
  if (buttons == MsgButtons::Ok || buttons == MsgButtons::Yes) return NoChoice(buttons);
  if (answers_.empty()) return NoChoice(buttons);
  MsgResult r = answers_.front();
  answers_.pop_front();
  return r;
}

std::vector<std::string> TRecordingMessages::Texts() const {
  std::vector<std::string> out;
  for (const auto& e : entries_) out.push_back(e.text);
  return out;
}

}  // namespace lum
