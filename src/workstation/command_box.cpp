/*
 * Matches typed text against the offered operations and drives a line edit whose completion popup
 * lists those matches. MatchCommands ranks items by number prefix first, then by title substring.
 * Refresh rebuilds the popup on every edit the operator makes. Accept runs on Return or on a
 * picked line: it turns the text into a menu number through Choice and always hands that number, 0
 * included, to the open callback.
 */
#include "workstation/command_box.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QStringListModel>
#include <algorithm>
#include <utility>

#include "host/controls/host_ui.h"

namespace lum {

std::vector<TCommandItem> MatchCommands(const std::vector<TCommandItem>& items, const std::string& text) {
  const QString wanted = ToQ(text).trimmed();
  std::vector<TCommandItem> found;
  // Empty or all-blank text yields no matches, so Refresh hides the popup and Choice returns 0.
  if (wanted.isEmpty()) return found;
  for (const TCommandItem& item : items)
    if (QString::number(item.MenuNo).startsWith(wanted)) found.push_back(item);
  // The second pass skips items already found by number, so each item appears once. For "28",
  // items 280 and 281 come first, followed by any other item whose title contains "28".
  for (const TCommandItem& item : items) {
    const bool listed = std::any_of(found.begin(), found.end(),
                                    [&](const TCommandItem& f) { return f.MenuNo == item.MenuNo; });
    if (!listed && ToQ(item.Caption).contains(wanted, Qt::CaseInsensitive)) found.push_back(item);
  }
  return found;
}

QString CommandText(const TCommandItem& item) {
  return QString::number(item.MenuNo) + QStringLiteral("  ") + ToQ(item.Caption);
}

TCommandBox::TCommandBox(std::vector<TCommandItem> items, TOpen open, QWidget* parent)
    : QLineEdit(parent), items_(std::move(items)), open_(std::move(open)), model_(new QStringListModel(this)),
      completer_(new QCompleter(model_, this)) {
  setObjectName(QStringLiteral("commandBox"));
  setPlaceholderText(QStringLiteral("业务编号或名称 (Ctrl+K)"));
  setClearButtonEnabled(true);
  // The unfiltered mode shows every model row as given; a prefix filter in the completer would
  // drop the title-substring matches.
  completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
  completer_->setWidget(this);
  // A line picked from the list opens at once; a Return the list passes on
  // afterwards finds the box empty and opens nothing more.
  connect(completer_, QOverload<const QString&>::of(&QCompleter::activated), this, [this](const QString& line) {
    setText(line);
    Accept();
  });
  // The signal is textEdited rather than textChanged, so the setText and clear calls made in code
  // do not refill the popup.
  connect(this, &QLineEdit::textEdited, this, &TCommandBox::Refresh);
  connect(this, &QLineEdit::returnPressed, this, &TCommandBox::Accept);
}

std::int16_t TCommandBox::Choice() const {
  const QString line = text().trimmed();
  for (const TCommandItem& item : items_)
    if (CommandText(item) == line) return item.MenuNo;
  const std::vector<TCommandItem> found = MatchCommands(items_, ToStd(line));
  return found.empty() ? 0 : found.front().MenuNo;
}

void TCommandBox::Refresh(const QString& text) {
  QStringList lines;
  for (const TCommandItem& item : MatchCommands(items_, ToStd(text))) lines << CommandText(item);
  model_->setStringList(lines);
  if (lines.isEmpty()) {
    completer_->popup()->hide();
    return;
  }
  completer_->complete();
}

void TCommandBox::Accept() {
  if (text().trimmed().isEmpty()) return;
  const std::int16_t menuNo = Choice();
  if (menuNo != 0) {
    completer_->popup()->hide();
    clear();
    // The model is emptied so that a stale list cannot pop up again on the next completion
    // request.
    model_->setStringList({});
  } else {
    // When nothing matches, the text is selected so that retyping replaces it; open_ still
    // receives 0.
    selectAll();
  }
  open_(menuNo);
}

}  // namespace lum
