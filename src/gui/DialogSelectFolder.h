#pragma once

#include <QDialog>

class QCheckBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace tagwright {

class TIniFile32;

// Chooses a folder on a tree of the file system (hidden folders included). The path field follows
// the tree, and a path typed there (Enter) moves the tree to it; OK takes only an existing folder,
// and can be pressed as soon as the typed path names one. Given no folder, it opens at the home
// folder.
// F2 renames the selected folder, Create makes a new one in it. OK is the default button: Enter
// anywhere but in the path field presses it (or the button that has the focus), as does
// Ctrl+Enter everywhere; Escape is Cancel.
class TDialogSelectFolder final : public QDialog {
  Q_OBJECT
public:
  explicit TDialogSelectFolder(QWidget* Owner);

  void SetTitle(const QString& Title);  // a line above the path; none while empty
  // Shows Folder, or the nearest folder above it that exists: selected, its branch of the tree
  // open and scrolled to.
  void SetFolder(const QString& Folder);
  QString Folder() const;  // the folder selected in the tree

  // The dialog's size, the folder last chosen and the double-click choice, under Section.
  void LoadSettings(const TIniFile32& Ini, const QString& Section);
  void SaveSettings(TIniFile32& Ini, const QString& Section) const;

  void accept() override;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

private:
  void SelectionChanged();
  void UpdateButtons();
  void CreateFolder();
  bool Select(const QString& Path);
  bool ShowSelected();
  void FolderLoaded(const QString& Folder);

  QLabel* Label_Title;
  QLineEdit* Edit_Folder;
  QTreeView* Tree_Folder;
  QFileSystemModel* FModel;
  QCheckBox* Check_DoubleClick;
  QPushButton* Button_CreateFolder;
  QPushButton* Button_Ok;
  QPushButton* Button_Cancel;
  // The folder chosen by a program's call or a typed path, until the person picks another one:
  // the tree shows it again as the folders on its way are read.
  QString FSelected;
};

// The nearest existing folder at or above Path ("" when none, as for a relative name whose
// folders do not exist here either).
QString NearestExistingFolder(const QString& Path);

}  // namespace tagwright
