// The command box: a field in the toolbar (Ctrl+K puts the focus there)
// where the operator types an operation's number or any part of its title;
// Enter opens the first operation that matches. A completion list shows
// every match while typing, in the same order.
#pragma once
#include <QLineEdit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QCompleter;
class QStringListModel;

namespace lum {

// One operation the box offers: its menu number and title.
struct TCommandItem {
  std::int16_t MenuNo = 0;
  std::string Caption;
};

// The items matching `text` (trimmed), in order: those whose number starts
// with it, then those whose title contains it (each item once). Empty text
// matches nothing.
std::vector<TCommandItem> MatchCommands(const std::vector<TCommandItem>& items, const std::string& text);

// An item's line in the completion list and the menus: "280  账户资金存取".
QString CommandText(const TCommandItem& item);

class TCommandBox : public QLineEdit {
 public:
  using TOpen = std::function<void(std::int16_t menuNo)>;
  // Offers `items`; Enter (or a line picked from the list) calls `open`
  // with the chosen number and clears the box. A text matching nothing
  // calls `open` with 0 and stays, selected, for the operator to retype.
  TCommandBox(std::vector<TCommandItem> items, TOpen open, QWidget* parent = nullptr);

  // What Enter does now: the number it opens, or 0 when nothing matches.
  std::int16_t Choice() const;

 private:
  void Refresh(const QString& text);
  void Accept();

  std::vector<TCommandItem> items_;
  TOpen open_;
  QStringListModel* model_;
  QCompleter* completer_;
};

}  // namespace lum
