#pragma once

#include <QComboBox>

namespace tagwright {

// A drop-down list whose choice the settings keep as its index (ItemIndexSave), its text
// (IndexText) or both ("12,256", ItemID). QComboBox's own signals tell of a change.
class TSPComboBox final : public QComboBox {
  Q_OBJECT
public:
  using QComboBox::QComboBox;

  int ItemIndexSave() const { return currentIndex(); }
  void SetItemIndexSave(int Index) { setCurrentIndex(Index); }
  QString IndexText() const { return currentText(); }
  // Selects the first item with this text, the first item when none has it.
  void SetIndexText(const QString& Text);
  // The index, and after a comma the text when there is one.
  QString ItemID() const;
  // Selects the item named after the first comma (the letter case aside), the current one when it
  // has that name; a name no item has leaves the choice as it is.
  void SetItemID(const QString& ID);
  // Selects AItemIndex (the last item when there are fewer) and shows at most MaxDropDownItems rows.
  void Prepare(int AItemIndex, int MaxDropDownItems);
};

}  // namespace tagwright
