// The host control kit: input edits and combos with the validation protocol
// every operation window relies on, buttons, static texts and the form base.
//
// The protocol:
// - OnValidate(Sender, Accept): Accept arrives true; the handler clears it to
//   refuse. It runs when the operator leaves a control inside its window (a
//   click on another control that takes the focus, Tab, Shift+Tab, a
//   shortcut) or confirms it with Enter, which then moves to the next control
//   in tab order.
// - The built-in check runs first (emptiness, kind, length, precision, real
//   date, range) and shows its own message; then OnValidate; when accepted,
//   OnExit; then the focus moves. A refusal keeps the focus in the control and
//   swallows the click or key that tried to leave it.
// - A control accepted and unchanged since is not validated again when left
//   (OnExit still runs). A changed value, or Reset, makes it pending again.
// - A TLumBitBtn marked Confirm runs, before its OnClick, the built-in checks
//   of every enabled, visible input control of its form in tab order and
//   stops at the first refusal with the focus there.
// - Assignments in code never fire OnValidate, nor a combo's OnChange; an
//   edit's OnChange fires on every change of its text.
// - Leaving by a TLumBitBtn marked Cancel, closing the window and the focus
//   leaving the window neither validate nor are swallowed.
// - Every handler runs through InvokeSafely: an exception is shown in an
//   error box and never passes; one raised by OnValidate refuses.
// - While a leave runs (its handlers may open modal boxes and send
//   requests), no other leave starts.
// - A Confirm button's click (or shortcut) that leaves an input whose
//   handlers change another reachable input of the form is not delivered:
//   the focus goes to the first changed input, so the operator sees what
//   would be confirmed and clicks again.
// - A wheel turn changes only a combo that has the focus; it never moves
//   the focus.
// - A refused click swallows its release only while the button is still
//   held (a box that showed the refusal may already have taken it); the
//   next click is delivered.
// - The keys a completion list passes to its edit (Tab, Shift+Tab, Enter,
//   Return) leave through the protocol, and so does a press outside the
//   open list; choosing an entry only fills the text.
// - The gate follows the window's own focus control also while the window
//   is not active (after a modal box the window system need not activate it
//   again), so every leave after a refusal runs the protocol.
#pragma once
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/controls/edit_check.h"
#include "host/controls/validator.h"
#include "host/message_box.h"

class QCompleter;
class QStandardItemModel;

namespace lum {

using TNotifyEvent = std::function<void(QWidget* Sender)>;
using TValidateEvent = std::function<void(QWidget* Sender, bool& Accept)>;

// What the kit's input controls share: the events and the validation state.
class TLumInput {
 public:
  virtual ~TLumInput() = default;
  TLumInput(const TLumInput&) = delete;
  TLumInput& operator=(const TLumInput&) = delete;

  TValidateEvent OnValidate;
  TNotifyEvent OnExit;
  TNotifyEvent OnEnter;
  TNotifyEvent OnChange;

  // The control as a widget.
  QWidget* Widget() const { return self_; }

  // Makes the control pending (validated again when next left); keeps the
  // value.
  void Reset() { validator_.Reset(); }
  bool Pending() const { return validator_.Pending(); }
  // Empties the value (the edit's text, the combo's selection, the ticks).
  virtual void Clear() = 0;

  bool AllowEmpty() const { return allowEmpty_; }
  void SetAllowEmpty(bool allow) { allowEmpty_ = allow; }
  // The subject of the built-in messages ("发生数量"); blanks and a trailing
  // colon are dropped. Empty reads "输入".
  void SetCaption(const std::string& caption);
  const std::string& Caption() const { return caption_; }
  // The subject the messages name: the caption so trimmed, or "输入".
  std::string Subject() const;
  // Replaces the built-in message for an empty value and the kind of its box
  // (default: "<subject>不能为空！" in an error box).
  void SetEmptyMessage(const std::string& text, MsgKind kind = MsgKind::Error);

  // The value as text, for comparing before and after a leave (the edit's
  // text, the combo's item, the ticked values).
  virtual std::string ValueText() const = 0;

  // The built-in check of the current value: the refusal message, or "".
  std::string BuiltInMessage() const;
  // A full leave (built-in check, OnValidate, OnExit); true when the focus
  // may move. Used by the focus gate; a window never needs it.
  bool RunLeave();
  // The built-in check alone, its refusal shown; true when it passes.
  bool RunCheck();

 protected:
  explicit TLumInput(QWidget* self);
  // The value changed (by the operator or by code).
  void ValueChanged() { validator_.Changed(); }
  // Fires OnEnter for a focus arrival that is not a return from a box.
  void FocusArrived(Qt::FocusReason reason);
  // Fires OnChange through InvokeSafely.
  void FireChange();

  // A built-in refusal: its message ("" when the value passes) and the kind
  // of box that shows it.
  struct TRefusal {
    std::string Message;
    MsgKind Kind = MsgKind::Error;
  };

  virtual bool IsEmptyValue() const = 0;
  // The check of a value that is not empty.
  virtual TRefusal ValueRefusal() const { return {}; }

 private:
  TRefusal BuiltInRefusal() const;
  TValidator::Hooks Hooks();
  void ShowRefusal(const std::string& message);

  QWidget* self_;
  TValidator validator_;
  bool allowEmpty_ = true;
  std::string caption_;
  std::string emptyMessage_;
  MsgKind emptyKind_ = MsgKind::Error;
};

// An edit of one kind of value.
class TLumEdit : public QLineEdit, public TLumInput {
 public:
  explicit TLumEdit(QWidget* parent = nullptr);

  TEditKind Kind() const { return rules_.Kind; }
  void SetKind(TEditKind kind);
  void SetMin(double min) { rules_.Min = min; }
  void SetMax(double max) { rules_.Max = max; }
  std::optional<double> Min() const { return rules_.Min; }
  std::optional<double> Max() const { return rules_.Max; }
  // Most GBK bytes (0 = no limit); checked, not cut while typing.
  void SetMaxLength(int bytes) { rules_.MaxLength = bytes; }
  int MaxLength() const { return rules_.MaxLength; }
  void SetNumericPrec(int decimals) { rules_.NumericPrec = decimals; }
  int NumericPrec() const { return rules_.NumericPrec; }
  // Off: the text need not be of the edit's kind (the range still holds
  // for a number).
  void SetKindCheck(bool check) { rules_.CheckKind = check; }
  bool KindCheck() const { return rules_.CheckKind; }
  // Replaces the message of one built-in check and the kind of its box
  // ("首次买入日期应为日期！" for the kind check of a date edit). The kind
  // check's message is also the one GetAsInteger raises.
  void SetCheckMessage(TEditCheck check, const std::string& text, MsgKind kind = MsgKind::Error);
  // Shows every character as `mask` (0: plain text).
  void SetPasswordChar(char mask);

  std::string Text() const;
  // Assigns the text; fires OnChange, never OnValidate.
  void SetText(const std::string& text);
  void Clear() override { SetText({}); }
  std::string ValueText() const override { return Text(); }

  std::string GetAsString() const { return Text(); }
  // The value of the text as a number: 0 when blank; raises Error with the
  // built-in message when the text is not a number of the edit's kind (the
  // string kind reads any decimal number, an exponent allowed). GetAsInteger
  // refuses a fraction the same way, never truncating it. GetAsFloat of an
  // edit held to the currency range raises the range refusal for a value
  // beyond it (its Min or Max message first, where one refuses too), so no
  // amount read from an edit overflows the 64-bit currency.
  std::int32_t GetAsInteger() const;
  double GetAsFloat() const;

 protected:
  void focusInEvent(QFocusEvent* event) override;
  bool IsEmptyValue() const override;
  TRefusal ValueRefusal() const override;

 private:
  // The kind check's message: the replaced one, else `standard`.
  std::string KindMessage(const std::string& standard) const;

  TEditRules rules_;
  std::vector<std::pair<TEditCheck, TRefusal>> messages_;
};

// A combo of value|caption items; shows the value in a column ValueWidth
// pixels wide, then the caption (ValueWidth 0: value and caption with a
// space between). Items without the mask character show as they are.
class TLumComboBox : public QComboBox, public TLumInput {
 public:
  explicit TLumComboBox(QWidget* parent = nullptr);

  char MaskChar() const { return mask_; }
  void SetMaskChar(char mask) { mask_ = mask; }
  int ValueWidth() const { return valueWidth_; }
  void SetValueWidth(int pixels);
  // Sorted: the items are kept in the order of their text (case ignored),
  // so "first" means first in that order; the selected item stays selected.
  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);

  // Replaces the items (no selection when empty, else the first selected
  // only when `selectFirst`); never fires OnChange.
  void SetItems(const std::vector<std::string>& items, bool selectFirst = false);
  void AddItem(const std::string& item);
  void ClearItems();
  std::vector<std::string> Items() const;
  std::string Item(int index) const;
  int Count() const { return count(); }
  int ItemIndex() const { return currentIndex(); }
  // Selects item `index` (-1: none); never fires OnChange.
  void SetItemIndex(int index);
  // Selects the first item whose value is `value`; false when there is none
  // (the selection is then unchanged).
  bool SelectValue(const std::string& value);

  // The selected item as it was added ("1|买入"); "" with no selection.
  std::string Text() const { return Item(currentIndex()); }
  // Value and caption of the selected item; "" with no selection.
  std::string GetAsString() const;
  std::string GetAsString2() const;
  // The value as an integer: 0 when empty; raises Error when it is not one.
  std::int32_t GetAsInteger() const;
  // Clears the selection; the items stay.
  void Clear() override { SetItemIndex(-1); }
  std::string ValueText() const override { return Text(); }
  // QComboBox's own setters, made assignments in code as well.
  void setCurrentIndex(int index) { SetItemIndex(index); }
  void clear() { ClearItems(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool IsEmptyValue() const override { return GetAsString().empty(); }

 private:
  // Adds `item` at its place (the end, or its sorted place); its index.
  int Insert(const std::string& item);
  char mask_ = '|';
  int valueWidth_ = 0;
  bool sorted_ = false;
  bool assigning_ = false;
};

// A combo of value|caption items with a tick each; shows the ticked captions.
class TLumCheckCombo : public QComboBox, public TLumInput {
 public:
  explicit TLumCheckCombo(QWidget* parent = nullptr);

  char MaskChar() const { return mask_; }
  void SetMaskChar(char mask) { mask_ = mask; }
  // Replaces the items, none ticked; never fires OnChange.
  void SetItems(const std::vector<std::string>& items);
  std::vector<std::string> Items() const;
  void SetChecked(int index, bool checked);
  bool IsChecked(int index) const;
  // The values of the ticked items, in item order.
  std::vector<std::string> CheckedValues() const;
  // The ticked values joined by "," ("1,3"); "" when none is ticked.
  std::string GetFItems() const;
  std::string Text() const { return GetFItems(); }
  // What the closed combo shows: the ticked items as "value caption",
  // joined by ","; "" when none is ticked.
  std::string ShownText() const;
  // Makes the control pending (the kit's Reset under its own name).
  void reset() { Reset(); }
  // Unticks every item.
  void Clear() override;
  std::string ValueText() const override { return GetFItems(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool IsEmptyValue() const override { return CheckedValues().empty(); }

 private:
  char mask_ = '|';
  bool assigning_ = false;
  // A press landed on the open list: only its release ticks. The release of
  // the click that opened the list (pressed on the combo, released on the
  // list lying over it) ticks nothing.
  bool listPressed_ = false;
};

// A security-code edit with a lookup list: lines
// "code|report code|exchange name|name|exchange type|assistant code" as
// FillStockList of the stock-code table gives them. The typed code, or the
// line picked from the list, names the security.
class TLumStockInput : public TLumEdit {
 public:
  explicit TLumStockInput(QWidget* parent = nullptr);
  ~TLumStockInput() override;

  // Replaces the lookup list.
  void SetStockList(const std::vector<std::string>& lines);
  std::size_t StockCount() const { return lines_.size(); }

  // True when the current code is in the list.
  bool Found() const { return line_ >= 0; }
  // Fields of the current security's line; "" when not found.
  std::string StockName() const { return Field(3); }
  std::string ExchangeType() const { return Field(4); }
  std::string ExchangeName() const { return Field(2); }

 protected:
  bool event(QEvent* event) override;

 private:
  std::string Field(int index) const;
  void Resolve();
  void Picked(const QModelIndex& index);

  std::vector<std::string> lines_;
  int line_ = -1;    // the current security's line, -1 when not found
  int picked_ = -1;  // the line last picked from the lookup list
  QStandardItemModel* model_ = nullptr;
  QCompleter* completer_ = nullptr;
};

// How a modal dialog ends (None: it stays open).
enum class TModalResult { None, Ok, Cancel };

// A button. Cancel: leaving a control by it does not validate; Esc presses
// it. Confirm: the form's built-in checks run before OnClick. Inside a
// TLumDialog the button then closes the dialog with its modal result.
class TLumBitBtn : public QPushButton {
 public:
  explicit TLumBitBtn(const std::string& caption = {}, QWidget* parent = nullptr);

  TNotifyEvent OnClick;
  bool Cancel() const { return cancel_; }
  void SetCancel(bool cancel) { cancel_ = cancel; }
  bool Confirm() const { return confirm_; }
  void SetConfirm(bool confirm) { confirm_ = confirm; }
  // The result a dialog closes with after OnClick returned normally: as set,
  // else Ok for a Confirm button, Cancel for a Cancel button, None for
  // others.
  TModalResult ModalResult() const;
  void SetModalResult(TModalResult result) { modalResult_ = result; }

 private:
  void Clicked();
  bool cancel_ = false;
  bool confirm_ = false;
  std::optional<TModalResult> modalResult_;
};

// A static text (a label that shows a value).
class TLumStaticText : public QLabel {
 public:
  explicit TLumStaticText(const std::string& caption = {}, QWidget* parent = nullptr);
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  // A sunken frame around the text.
  void SetBorder(bool border);
};

// The border of a window's frame: a fixed dialog border (minimise and
// system buttons), a fixed single border (minimise, maximise, system), a
// tool-window border (system button only, fixed) or a sizeable border.
enum class TBorderStyle { Dialog, Single, ToolWindow, Sizeable };

// The base of every operation window: marks the scope of the validation
// protocol and carries the help topic (F1), the border of its frame and the
// keys every window shares, taken before its controls see them: Esc presses
// the form's Cancel button, or closes a window without one (a dialog
// cancels itself; a cell being edited keeps its Esc); Return or keypad
// Enter on a focused push or tool button presses it, as Space does; Alt and
// a letter of one of its buttons' captions (确定(&O)) presses that button
// through the protocol, ahead of the main window's menu bar.
class TLumForm : public QWidget {
 public:
  explicit TLumForm(QWidget* parent = nullptr);

  // Runs each time the window is shown (after its controls are laid out).
  TNotifyEvent OnShow;

  // The window title.
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  // The topic F1 opens ("增加项目股票.htm"); empty: the page named after
  // the caption ("<caption>.htm"), none for a form without a caption.
  void SetHelpTopic(const std::string& topicFile) { helpTopic_ = topicFile; }
  const std::string& HelpTopic() const { return helpTopic_; }
  // The frame ShowAsMdiChild gives the window (default Sizeable).
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle style) { borderStyle_ = style; }

  // The built-in checks of every enabled, visible input control in tab
  // order; stops at the first refusal (shown) with the focus there. True
  // when all pass.
  bool CheckInputs();
  // The input controls in tab order (all of them, also hidden ones).
  std::vector<TLumInput*> InputsInTabOrder() const;
  // Empties every TLumEdit of the form (no OnValidate; OnChange fires).
  void ClearEdits();
  // Empties every static text of the form.
  void ClearStaticTexts();
  // The button Esc presses: the first enabled TLumBitBtn marked Cancel;
  // nullptr when there is none (Esc then closes the window).
  TLumBitBtn* CancelButton() const;
  // Closes the window: its MDI frame, or the form itself.
  void CloseWindow();

  // The form `widget` belongs to: the nearest TLumForm above it (itself
  // included); nullptr when there is none.
  static TLumForm* FormOf(QWidget* widget);

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::string helpTopic_;
  TBorderStyle borderStyle_ = TBorderStyle::Sizeable;
};

// Marks `area` (a widget of a form and everything inside it) as a part that
// the operator may work in without the form's inputs, such as a list of
// earlier records: a click or a shortcut into it from an empty input does
// not check that input, which stays pending.
void MarkIndependentArea(QWidget* area);

// Moves the focus from `from` to the next (or previous) control of `form`
// that takes the focus by Tab, wrapping around.
void FocusNextInForm(QWidget* form, QWidget* from, bool forward);

}  // namespace lum
