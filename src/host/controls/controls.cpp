/*
 * Provides the Qt input widgets and buttons of the host forms. TLumInput is shared by the edit and
 * both combos: it turns the empty check and each widget's ValueRefusal into validator hooks, and
 * calls the OnValidate, OnExit, OnEnter and OnChange handlers through InvokeSafely. Combo items
 * keep their raw text in kRawRole and show DisplayText. When ValueWidth is positive, items that
 * contain the mask character are drawn as a value column and a caption column, both by the
 * delegate and by the combo's own paintEvent. The assigning_ flag marks changes made by code, so
 * that only changes made by the operator fire OnChange. TLumStockInput completes codes from
 * "|"-separated lines and resolves the typed code to one line. TLumBitBtn checks the form, runs
 * OnClick and closes its dialog.
 */
#include "host/controls/controls.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QWheelEvent>
#include <cmath>
#include <utility>

#include "host/controls/dialogs.h"
#include "host/controls/focus_gate.h"
#include "host/controls/host_ui.h"
#include "protocol/error.h"

namespace lum {
namespace {

// Roles above Qt::UserRole keep these values apart from the display text, which DisplayText may
// have rewritten.
constexpr int kRawRole = Qt::UserRole + 1;   // the item text as it was added
constexpr int kCodeRole = Qt::UserRole + 2;  // stock input: the code
constexpr int kLineRole = Qt::UserRole + 3;  // stock input: index of the line

// Paints value|caption items with the value in a column of the combo's
// ValueWidth.
class TValueCaptionDelegate : public QStyledItemDelegate {
 public:
  explicit TValueCaptionDelegate(TLumComboBox* combo) : QStyledItemDelegate(combo), combo_(combo) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const std::string raw = ToStd(index.data(kRawRole).toString());
    // Items without the mask character, or a zero ValueWidth, are drawn the standard way.
    if (combo_->ValueWidth() <= 0 || raw.find(combo_->MaskChar()) == std::string::npos) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // With the text cleared, the style draws only the background, selection and focus; the two
    // columns are then drawn over it.
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    painter->save();
    // The pen follows the selection state so that text stays readable on the highlight.
    painter->setPen(opt.palette.color(QPalette::Normal, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                                               : QPalette::Text));
    DrawColumns(painter, text, raw);
    painter->restore();
  }

  void DrawColumns(QPainter* painter, const QRect& rect, const std::string& raw) const {
    const int width = combo_->ValueWidth();
    // The value column starts 2 pixels in and the caption starts at ValueWidth: with a width of 60
    // and a left edge of 10, the value spans 12–69 and the caption starts at 70.
    const QRect value(rect.left() + 2, rect.top(), width - 2, rect.height());
    const QRect caption(rect.left() + width, rect.top(), rect.width() - width, rect.height());
    painter->drawText(value, Qt::AlignLeft | Qt::AlignVCenter, ToQ(ItemValue(raw, combo_->MaskChar())));
    painter->drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, ToQ(ItemCaption(raw, combo_->MaskChar())));
  }

 private:
  TLumComboBox* combo_;
};

// Field `index` of a "|"-separated line; "" when the line has fewer fields.
std::string GetFieldOf(const std::string& line, int index) {
  // Skips `index` separators; for "600000|a|b|c" and index 2, start moves to 7, then to 9, and the
  // field ends at the "|" at 10, giving "b".
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) {
    start = line.find('|', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  const auto end = line.find('|', start);
  // The last field runs to the end of the line.
  return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string DisplayText(const std::string& item, char mask) {
  // An item without the mask character is shown exactly as given.
  if (item.find(mask) == std::string::npos) return item;
  const std::string value = ItemValue(item, mask);
  const std::string caption = ItemCaption(item, mask);
  // An empty value leaves only the caption; otherwise the value and caption are joined by one
  // space.
  return value.empty() ? caption : value + " " + caption;
}

}  // namespace

// ---------------------------------------------------------------- TLumInput

TLumInput::TLumInput(QWidget* self) : self_(self) { EnsureFocusGate(); }

void TLumInput::SetCaption(const std::string& caption) { caption_ = caption; }

void TLumInput::SetEmptyMessage(const std::string& text, MsgKind kind) {
  emptyMessage_ = text;
  emptyKind_ = kind;
}

std::string TLumInput::Subject() const {
  std::string subject;
  // Every space is dropped, then one trailing full-width colon and then one ASCII colon, so "股票
  // 代码：" becomes "股票代码".
  for (char c : caption_)
    if (c != ' ') subject += c;
  for (const std::string colon : {"：", ":"})
    if (subject.size() >= colon.size() && subject.compare(subject.size() - colon.size(), colon.size(), colon) == 0)
      subject.resize(subject.size() - colon.size());
  return subject.empty() ? "输入" : subject;
}

TLumInput::TRefusal TLumInput::BuiltInRefusal() const {
  // An empty value is checked first: it is allowed outright, or refused with the custom message,
  // or refused with "<subject>不能为空！" as an Error. A value that is not empty goes to the widget's
  // ValueRefusal.
  if (IsEmptyValue()) {
    if (allowEmpty_) return {};
    if (emptyMessage_.empty()) return {Subject() + "不能为空！", MsgKind::Error};
    return {emptyMessage_, emptyKind_};
  }
  return ValueRefusal();
}

std::string TLumInput::BuiltInMessage() const { return BuiltInRefusal().Message; }

void TLumInput::ShowRefusal(const std::string& message) {
  // The message kind is taken from the refusal that holds at the moment of showing.
  const MsgKind kind = BuiltInRefusal().Kind;
  InvokeSafely([&] { Messages().Show(kind, message, MsgButtons::Ok, {}); });
}

TValidator::Hooks TLumInput::Hooks() {
  TValidator::Hooks hooks;
  // The hooks capture this, so they must not outlive the input.
  hooks.BuiltIn = [this] { return BuiltInMessage(); };
  hooks.Refuse = [this](const std::string& message) { ShowRefusal(message); };
  if (OnValidate) {
    hooks.OnValidate = [this](bool& accept) {
      // The handler is copied before the call, so it may reassign OnValidate while it runs without
      // destroying the running function.
      const TValidateEvent handler = OnValidate;
      // A handler that fails is counted as a refusal.
      if (!InvokeSafely([&] { handler(self_, accept); })) accept = false;
    };
  }
  if (OnExit) {
    hooks.OnExit = [this] {
      const TNotifyEvent handler = OnExit;
      InvokeSafely([&] { handler(self_); });
    };
  }
  return hooks;
}

bool TLumInput::RunLeave() { return validator_.Leave(Hooks()); }

bool TLumInput::RunCheck() { return validator_.Check(Hooks()); }

void TLumInput::FocusArrived(Qt::FocusReason reason) {
  // Focus coming back from a window activation or a closed popup is not a new entry, so OnEnter is
  // not fired for it.
  if (!OnEnter || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return;
  const TNotifyEvent handler = OnEnter;
  InvokeSafely([&] { handler(self_); });
}

void TLumInput::FireChange() {
  if (!OnChange) return;
  const TNotifyEvent handler = OnChange;
  InvokeSafely([&] { handler(self_); });
}

// ----------------------------------------------------------------- TLumEdit

TLumEdit::TLumEdit(QWidget* parent) : QLineEdit(parent), TLumInput(this) {
  // Every text change, SetText included, fires OnChange here; there is no assigning_ guard as in
  // the combos.
  connect(this, &QLineEdit::textChanged, this, [this] {
    ValueChanged();
    FireChange();
  });
}

void TLumEdit::SetKind(TEditKind kind) {
  rules_.Kind = kind;
  // String and Date text is aligned left; the numeric kinds are aligned right.
  setAlignment(kind == TEditKind::String || kind == TEditKind::Date ? Qt::AlignLeft | Qt::AlignVCenter
                                                                      : Qt::AlignRight | Qt::AlignVCenter);
}

void TLumEdit::SetPasswordChar(char mask) {
  // Only zero versus nonzero matters: the character itself is not used as the echo glyph.
  setEchoMode(mask ? QLineEdit::Password : QLineEdit::Normal);
}

std::string TLumEdit::Text() const { return ToStd(text()); }

void TLumEdit::SetText(const std::string& text) { setText(ToQ(text)); }

bool TLumEdit::IsEmptyValue() const { return text().trimmed().isEmpty(); }

void TLumEdit::SetCheckMessage(TEditCheck check, const std::string& text, MsgKind kind) {
  // The Empty message goes to SetEmptyMessage, where BuiltInRefusal reads it. Other checks are
  // kept in messages_, and a repeated check replaces its entry, so each check has at most one
  // message.
  if (check == TEditCheck::Empty) {
    SetEmptyMessage(text, kind);
    return;
  }
  for (auto& [which, refusal] : messages_) {
    if (which == check) {
      refusal = {text, kind};
      return;
    }
  }
  messages_.push_back({check, {text, kind}});
}

TLumInput::TRefusal TLumEdit::ValueRefusal() const {
  // A copy carries the current Subject as the caption without changing rules_.
  TEditRules rules = rules_;
  rules.Caption = Subject();
  const auto refusal = CheckEdit(rules, Text());
  if (!refusal) return {};
  for (const auto& [which, replaced] : messages_)
    if (which == refusal->Check) return replaced;
  return {refusal->Message, MsgKind::Error};
}

std::string TLumEdit::KindMessage(const std::string& standard) const {
  for (const auto& [which, replaced] : messages_)
    if (which == TEditCheck::Kind) return replaced.Message;
  return standard;
}

std::int32_t TLumEdit::GetAsInteger() const {
  const double value = GetAsFloat();
  // Refuses values that are outside the int32 range or have a fraction: 12.5 fails because it
  // differs from trunc, and so does 2147483648.
  if (value < -2147483648.0 || value > 2147483647.0 || value != std::trunc(value))
    throw Error(KindMessage(Subject() + "必须是整数！"));
  return static_cast<std::int32_t>(value);
}

double TLumEdit::GetAsFloat() const {
  // Empty text reads as 0 without any check.
  if (IsEmptyValue()) return 0;
  const TEditKind kind = rules_.Kind;
  const auto value = EditNumber(kind, Text());
  if (!value) throw Error(KindMessage(Subject() + (kind == TEditKind::Integer ? "必须是整数！" : "必须是数字！")));
  // Past the currency limit, CheckEdit is run again so that the thrown text matches what
  // validation would show.
  if (HoldsCurrencyRange(rules_) && std::fabs(*value) > kCurrencyLimit) {
    TEditRules rules = rules_;
    rules.Caption = Subject();
    const auto refusal = CheckEdit(rules, Text());
    throw Error(refusal ? refusal->Message : Subject() + "不能大于" + kCurrencyLimitText + "！");
  }
  return *value;
}

void TLumEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  FocusArrived(event->reason());
}

// ------------------------------------------------------------- TLumComboBox

TLumComboBox::TLumComboBox(QWidget* parent) : QComboBox(parent), TLumInput(this) {
  // StrongFocus means Tab or a click, never a wheel turn; together with wheelEvent, a scroll over
  // an unfocused combo goes to its parent.
  setFocusPolicy(Qt::StrongFocus);  // a wheel turn never takes the focus
  setItemDelegate(new TValueCaptionDelegate(this));
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setMinimumContentsLength(8);
  connect(this, &QComboBox::currentIndexChanged, this, [this] {
    ValueChanged();
    // ValueChanged always runs; OnChange fires only for changes not made by code under assigning_.
    if (!assigning_) FireChange();
  });
}

void TLumComboBox::SetValueWidth(int pixels) {
  valueWidth_ = pixels;
  update();
}

int TLumComboBox::Insert(const std::string& item) {
  // Unsorted items are appended. Sorted items go after every item that compares less or equal
  // without regard to case, so equal items keep the order they were added in.
  int at = count();
  if (sorted_) {
    const QString text = ToQ(item);
    at = 0;
    while (at < count() && QString::compare(itemData(at, kRawRole).toString(), text, Qt::CaseInsensitive) <= 0) ++at;
  }
  QComboBox::insertItem(at, ToQ(DisplayText(item, mask_)), ToQ(item));
  setItemData(at, ToQ(item), kRawRole);
  return at;
}

void TLumComboBox::SetItems(const std::vector<std::string>& items, bool selectFirst) {
  assigning_ = true;
  QComboBox::clear();
  for (const auto& item : items) Insert(item);
  // -1 leaves nothing selected, which is also the result for an empty list.
  QComboBox::setCurrentIndex(selectFirst && !items.empty() ? 0 : -1);
  assigning_ = false;
}

void TLumComboBox::AddItem(const std::string& item) {
  assigning_ = true;
  int index = currentIndex();
  // An insert at or before the current item shifts it: with current 2 and an insert at 1, the
  // selection moves to 3. A current index of -1 stays -1.
  if (Insert(item) <= index) ++index;
  QComboBox::setCurrentIndex(index);
  assigning_ = false;
}

void TLumComboBox::SetSorted(bool sorted) {
  if (sorted == sorted_) return;
  sorted_ = sorted;
  // Turning sorting off keeps the present order.
  if (!sorted_) return;
  // The list is rebuilt through the sorted Insert, then the first item equal to the text selected
  // before is selected again.
  const std::string selected = Text();
  const int index = currentIndex();
  const std::vector<std::string> items = Items();
  SetItems(items);
  if (index >= 0) {
    for (int i = 0; i < count(); ++i) {
      if (Item(i) == selected) {
        SetItemIndex(i);
        break;
      }
    }
  }
}

void TLumComboBox::ClearItems() { SetItems({}); }

std::vector<std::string> TLumComboBox::Items() const {
  std::vector<std::string> items;
  for (int i = 0; i < count(); ++i) items.push_back(Item(i));
  return items;
}

std::string TLumComboBox::Item(int index) const {
  if (index < 0 || index >= count()) return {};
  return ToStd(itemData(index, kRawRole).toString());
}

void TLumComboBox::SetItemIndex(int index) {
  assigning_ = true;
  // An index past the end clears the selection; a negative index is passed on to Qt as it is.
  QComboBox::setCurrentIndex(index < count() ? index : -1);
  assigning_ = false;
}

bool TLumComboBox::SelectValue(const std::string& value) {
  for (int i = 0; i < count(); ++i) {
    // The first item whose value matches is selected; when none matches, the selection is
    // unchanged and false is returned.
    if (ItemValue(Item(i), mask_) == value) {
      SetItemIndex(i);
      return true;
    }
  }
  return false;
}

std::string TLumComboBox::GetAsString() const { return ItemValue(Text(), mask_); }

std::string TLumComboBox::GetAsString2() const { return ItemCaption(Text(), mask_); }

std::int32_t TLumComboBox::GetAsInteger() const {
  const std::string value = GetAsString();
  // No value, or a value of "", reads as 0.
  if (value.empty()) return 0;
  const auto number = EditNumber(TEditKind::Integer, value);
  if (!number || *number < -2147483648.0 || *number > 2147483647.0) throw Error(Subject() + "必须是整数！");
  return static_cast<std::int32_t>(*number);
}

void TLumComboBox::paintEvent(QPaintEvent* event) {
  const std::string raw = Text();
  // The same rule as the delegate's decides whether the closed combo is drawn in two columns.
  if (valueWidth_ <= 0 || raw.find(mask_) == std::string::npos) {
    QComboBox::paintEvent(event);
    return;
  }
  QStylePainter painter(this);
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  // currentText is cleared so the frame and label are drawn empty, and the columns are then drawn
  // inside the edit-field rectangle.
  opt.currentText.clear();
  painter.drawComplexControl(QStyle::CC_ComboBox, opt);
  painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
  // The static_cast relies on the delegate set in the constructor still being the combo's item
  // delegate.
  static_cast<TValueCaptionDelegate*>(itemDelegate())->DrawColumns(&painter, field, raw);
}

void TLumComboBox::focusInEvent(QFocusEvent* event) {
  QComboBox::focusInEvent(event);
  FocusArrived(event->reason());
}

// A wheel turn changes only the combo the operator is working in.
void TLumComboBox::wheelEvent(QWheelEvent* event) {
  // An ignored event goes on to the parent, so a scroll area still scrolls over an unfocused
  // combo.
  if (hasFocus()) QComboBox::wheelEvent(event);
  else event->ignore();
}

// ----------------------------------------------------------- TLumCheckCombo

TLumCheckCombo::TLumCheckCombo(QWidget* parent) : QComboBox(parent), TLumInput(this) {
  setFocusPolicy(Qt::StrongFocus);
  setModel(new QStandardItemModel(this));
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setMinimumContentsLength(8);
  // The filter on the list's viewport turns a click into a tick toggle instead of a pick.
  view()->viewport()->installEventFilter(this);
  // Ticks change the model data, so this fires on every toggle; OnChange fires unless assigning_
  // is set.
  connect(model(), &QAbstractItemModel::dataChanged, this, [this] {
    ValueChanged();
    update();
    if (!assigning_) FireChange();
  });
  // No item is ever the current one: the combo stands for its ticks, so a
  // key or a pick in the list never makes one item its text.
  connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
    // Setting -1 emits the signal again with -1, which this guard lets pass without looping.
    if (index != -1) QComboBox::setCurrentIndex(-1);
  });
}

std::string TLumCheckCombo::ShownText() const {
  std::string shown;
  for (int i = 0; i < count(); ++i)
    if (IsChecked(i)) shown += (shown.empty() ? "" : ",") + DisplayText(ToStd(itemData(i, kRawRole).toString()), mask_);
  return shown;
}

void TLumCheckCombo::SetItems(const std::vector<std::string>& items) {
  assigning_ = true;
  auto* items_model = static_cast<QStandardItemModel*>(model());
  items_model->clear();
  for (const auto& text : items) {
    auto* item = new QStandardItem(ToQ(DisplayText(text, mask_)));
    item->setData(ToQ(text), kRawRole);
    // Items are enabled and user-checkable but not selectable.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setData(Qt::Unchecked, Qt::CheckStateRole);
    items_model->appendRow(item);
  }
  QComboBox::setCurrentIndex(-1);
  // ValueChanged and the repaint are called directly while assigning_ holds, so rebuilding the
  // list never fires OnChange.
  ValueChanged();
  update();
  assigning_ = false;
}

std::vector<std::string> TLumCheckCombo::Items() const {
  std::vector<std::string> items;
  for (int i = 0; i < count(); ++i) items.push_back(ToStd(itemData(i, kRawRole).toString()));
  return items;
}

void TLumCheckCombo::SetChecked(int index, bool checked) {
  // An index out of range is ignored.
  if (index < 0 || index >= count()) return;
  assigning_ = true;
  // A tick set by code still reaches ValueChanged through dataChanged, but not OnChange.
  setItemData(index, checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
  assigning_ = false;
}

bool TLumCheckCombo::IsChecked(int index) const {
  // For an index out of range, itemData is an empty QVariant, which reads as 0, so the result is
  // false.
  return itemData(index, Qt::CheckStateRole).toInt() == Qt::Checked;
}

std::vector<std::string> TLumCheckCombo::CheckedValues() const {
  std::vector<std::string> values;
  for (int i = 0; i < count(); ++i)
    if (IsChecked(i)) values.push_back(ItemValue(ToStd(itemData(i, kRawRole).toString()), mask_));
  return values;
}

std::string TLumCheckCombo::GetFItems() const {
  std::string joined;
  // The values of the ticked items, joined with commas; "" when nothing is ticked.
  for (const auto& value : CheckedValues()) joined += (joined.empty() ? "" : ",") + value;
  return joined;
}

void TLumCheckCombo::Clear() {
  // Each untick runs under assigning_ inside SetChecked, so Clear fires no OnChange.
  for (int i = 0; i < count(); ++i) SetChecked(i, false);
}

void TLumCheckCombo::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  // The label shows the ticked items, since no item is ever current.
  opt.currentText = ToQ(ShownText());
  painter.drawComplexControl(QStyle::CC_ComboBox, opt);
  painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
}

bool TLumCheckCombo::eventFilter(QObject* watched, QEvent* event) {
  // A press inside the list is noted, so that a release whose press was elsewhere, such as the
  // press that opened the popup, toggles nothing.
  if (watched == view()->viewport() && event->type() == QEvent::MouseButtonPress) listPressed_ = true;
  if (watched == view()->viewport() && event->type() == QEvent::MouseButtonRelease) {
    const QModelIndex index = view()->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    const bool pressedHere = std::exchange(listPressed_, false);
    if (index.isValid() && pressedHere) {
      const bool checked = IsChecked(index.row());
      // This toggle runs without assigning_, so a tick made by the operator fires OnChange.
      setItemData(index.row(), checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
    // Every release on the list is consumed, so the combo never takes it as a pick and the list
    // stays open for further ticks.
    return true;
  }
  return QComboBox::eventFilter(watched, event);
}

void TLumCheckCombo::focusInEvent(QFocusEvent* event) {
  QComboBox::focusInEvent(event);
  FocusArrived(event->reason());
}

void TLumCheckCombo::wheelEvent(QWheelEvent* event) {
  if (hasFocus()) QComboBox::wheelEvent(event);
  else event->ignore();
}

// ----------------------------------------------------------- TLumStockInput

TLumStockInput::TLumStockInput(QWidget* parent)
    : TLumEdit(parent) {
  model_ = new QStandardItemModel(this);
  completer_ = new QCompleter(model_, this);
  // Completion matches the code role, by prefix and without regard to case.
  completer_->setCompletionRole(kCodeRole);
  completer_->setCaseSensitivity(Qt::CaseInsensitive);
  completer_->setFilterMode(Qt::MatchStartsWith);
  completer_->setMaxVisibleItems(12);
  setCompleter(completer_);
  // Choosing a line from the list pins it through Picked.
  connect(completer_, qOverload<const QModelIndex&>(&QCompleter::activated), this,
          [this](const QModelIndex& index) { Picked(index); });
  // Every text change resolves line_ again.
  connect(this, &QLineEdit::textChanged, this, [this] { Resolve(); });
}

TLumStockInput::~TLumStockInput() = default;

void TLumStockInput::SetStockList(const std::vector<std::string>& lines) {
  lines_ = lines;
  // A new list drops the pinned pick, whose index would refer to the old lines.
  picked_ = -1;
  model_->clear();
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const std::string& line = lines_[i];
    // The list shows fields 0, 3 and 2 separated by two spaces; only field 0 is matched as the
    // code.
    auto* item = new QStandardItem(ToQ(GetFieldOf(line, 0) + "  " + GetFieldOf(line, 3) + "  " + GetFieldOf(line, 2)));
    item->setData(ToQ(GetFieldOf(line, 0)), kCodeRole);
    item->setData(static_cast<int>(i), kLineRole);
    model_->appendRow(item);
  }
  Resolve();
}

std::string TLumStockInput::Field(int index) const {
  // With no resolved line, every field reads as "".
  return line_ < 0 ? std::string{} : GetFieldOf(lines_[static_cast<std::size_t>(line_)], index);
}

void TLumStockInput::Resolve() {
  const std::string code = ToStd(text().trimmed());
  line_ = -1;
  if (code.empty()) return;
  // The pinned pick wins while its code still matches the text, so of two lines with the same code
  // the picked one stays; otherwise the first line with that code is taken.
  if (picked_ >= 0 && GetFieldOf(lines_[static_cast<std::size_t>(picked_)], 0) == code) {
    line_ = picked_;
    return;
  }
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (GetFieldOf(lines_[i], 0) == code) {
      line_ = static_cast<int>(i);
      return;
    }
  }
}

bool TLumStockInput::event(QEvent* event) {
  // While the completion list is open it hands every key straight to the
  // edit, past the focus gate. A key that leaves (Tab, Shift+Tab, Enter,
  // Return) takes the highlighted line, if any, closes the list and leaves
  // through the protocol like any other leave.
  QAbstractItemView* list = event->type() == QEvent::KeyPress && completer_ ? completer_->popup() : nullptr;
  // Only a leave key, and only while the popup is visible, is handled here; every other event goes
  // to the edit.
  if (list && list->isVisible() && IsLeaveKey(static_cast<QKeyEvent*>(event))) {
    const QModelIndex current = list->currentIndex();
    list->hide();
    if (current.isValid()) {
      // Picked runs before setText, so the Resolve that follows the text change finds picked_
      // matching the code.
      Picked(current);
      setText(current.data(kCodeRole).toString());
    }
    // After the list is closed, the key leaves through the normal protocol.
    LeaveByKey(this, static_cast<QKeyEvent*>(event));
    event->accept();
    return true;
  }
  return TLumEdit::event(event);
}

void TLumStockInput::Picked(const QModelIndex& index) {
  const int line = index.data(kLineRole).toInt();
  // A line number outside the list clears the pick.
  picked_ = line >= 0 && static_cast<std::size_t>(line) < lines_.size() ? line : -1;
  Resolve();
}

// --------------------------------------------------------------- TLumBitBtn

TLumBitBtn::TLumBitBtn(const std::string& caption, QWidget* parent) : QPushButton(ToQ(caption), parent) {
  connect(this, &QPushButton::clicked, this, [this] { Clicked(); });
}

TModalResult TLumBitBtn::ModalResult() const {
  if (modalResult_) return *modalResult_;
  // An explicit result wins; otherwise a confirm button gives Ok, a cancel button gives Cancel,
  // and any other button gives None.
  return confirm_ ? TModalResult::Ok : cancel_ ? TModalResult::Cancel : TModalResult::None;
}

void TLumBitBtn::Clicked() {
  if (confirm_) {
    TLumForm* form = TLumForm::FormOf(this);
    // A confirm button runs no OnClick while the form's inputs fail their checks.
    if (form && !form->CheckInputs()) return;
  }
  // The QPointer notices when the handler deletes the button, so no member is touched afterwards.
  QPointer<TLumBitBtn> self(this);
  if (OnClick) {
    const TNotifyEvent handler = OnClick;
    // A handler that fails stops the click before the dialog is closed.
    if (!InvokeSafely([&] { handler(this); })) return;
  }
  if (!self) return;
  TLumDialog* dialog = TLumDialog::DialogOf(this);
  // The dialog closes only with a result other than None.
  if (dialog && ModalResult() != TModalResult::None) dialog->CloseWith(ModalResult());
}

// ----------------------------------------------------------- TLumStaticText

TLumStaticText::TLumStaticText(const std::string& caption, QWidget* parent) : QLabel(ToQ(caption), parent) {
  // PlainText keeps a caption from ever being read as rich text.
  setTextFormat(Qt::PlainText);
}

std::string TLumStaticText::Caption() const { return ToStd(text()); }

void TLumStaticText::SetCaption(const std::string& caption) { setText(ToQ(caption)); }

// A border gives a sunken panel; no border removes the frame.
void TLumStaticText::SetBorder(bool border) { setFrameStyle(border ? QFrame::Panel | QFrame::Sunken : QFrame::NoFrame); }

}  // namespace lum
