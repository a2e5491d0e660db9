/*
 * Builders that create preconfigured kit controls for an owner, plus helpers that chain the tab
 * order, set object names and stack a body above a right-aligned row of buttons.
 */
#include "module/windows/common/form_parts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace lum {

TLumStaticText* NewEchoText(QWidget* owner, int minWidth, bool alignRight) {
  auto* text = new TLumStaticText({}, owner);
  text->SetBorder(true);
  text->setMinimumWidth(minWidth);
  if (alignRight) text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return text;
}

TLumComboBox* NewCaptionedCombo(QWidget* owner, const char* caption, int minWidth) {
  auto* box = new TLumComboBox(owner);
  box->SetCaption(caption);
  box->setMinimumWidth(minWidth);
  return box;
}

TLumEdit* NewDateEdit(QWidget* owner, const char* caption) {
  auto* edit = new TLumEdit(owner);
  edit->SetCaption(caption);
  edit->SetKind(TEditKind::Date);
  edit->SetMaxLength(8);
  return edit;
}

void ChainTabOrder(const QList<QWidget*>& widgets) {
  // Links neighbours pairwise: for a, b, c it sets a→b, then b→c; a list with fewer than two
  // widgets does nothing.
  for (int i = 1; i < widgets.size(); ++i) QWidget::setTabOrder(widgets[i - 1], widgets[i]);
}

void NameObjects(std::initializer_list<std::pair<QObject*, const char*>> names) {
  for (const auto& [object, name] : names) object->setObjectName(QLatin1String(name));
}

// Constructing the column with owner installs it as owner's layout, so owner must not already have
// one.
void LayOutWithButtons(QWidget* owner, QLayout* body, std::initializer_list<QWidget*> buttons) {
  auto* row = new QHBoxLayout;
  // The leading stretch pushes the buttons to the right.
  row->addStretch(1);
  for (QWidget* button : buttons) row->addWidget(button);
  auto* page = new QVBoxLayout(owner);
  page->addLayout(body);
  // This stretch keeps the body at the top and the buttons at the foot.
  page->addStretch(1);
  page->addLayout(row);
}

}  // namespace lum
