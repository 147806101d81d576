/*
 * Implements the text-based and ID-based selection on top of QComboBox's index and item texts;
 * nothing is stored besides what QComboBox holds.
 */
#include "gui/SPComboBox.h"

#include <algorithm>

namespace tagwright {

void TSPComboBox::SetIndexText(const QString& Text) { setCurrentIndex(std::max(0, findText(Text, Qt::MatchExactly))); }

QString TSPComboBox::ItemID() const {
  const QString text = currentText();
  // Index 3 with the text "256" gives "3,256", and an empty text gives just "3".
  return QString::number(currentIndex()) + (text.isEmpty() ? QString() : u',' + text);
}

void TSPComboBox::SetItemID(const QString& ID) {
  const qsizetype comma = ID.indexOf(u',');
  const QString name = comma < 0 ? QString() : ID.mid(comma + 1);
  const auto matches = [&](int Index) { return itemText(Index).compare(name, Qt::CaseInsensitive) == 0; };
  // The index before the comma is not used; only the name selects.
  if (currentIndex() >= 0 && matches(currentIndex())) return;
  for (int i = 0; i < count(); ++i) {
    if (matches(i)) {
      setCurrentIndex(i);
      return;
    }
  }
}

void TSPComboBox::Prepare(int AItemIndex, int MaxDropDownItems) {
  if (count() == 0) return;
  setCurrentIndex(std::min(AItemIndex, count() - 1));
  setMaxVisibleItems(std::min(MaxDropDownItems, count()));
}

}  // namespace tagwright
