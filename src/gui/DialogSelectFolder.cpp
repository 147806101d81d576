#include "gui/DialogSelectFolder.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "gui/FormState.h"
#include "gui/FormTranslation.h"
#include "gui/GuiSupport.h"
#include "support/IniFile.h"
#include "support/Language.h"

namespace tagwright {

namespace {

constexpr int kDesignWidth = 420;
constexpr int kDesignHeight = 460;

bool IsFolder(const QString& Path) { return !Path.isEmpty() && QFileInfo(Path).isDir(); }

}  // namespace

QString NearestExistingFolder(const QString& Path) {
  if (Path.isEmpty()) return {};
  QString folder = QDir::cleanPath(QFileInfo(Path).absoluteFilePath());
  while (!IsFolder(folder)) {
    const QString parent = QFileInfo(folder).path();
    if (parent == folder) return {};
    folder = parent;
  }
  return folder;
}

TDialogSelectFolder::TDialogSelectFolder(QWidget* Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("DialogSelectFolder"));
  const TLangText LangText = TLangText::ForUser();
  setWindowTitle(LangText(QStringLiteral("Выбор каталога"), QStringLiteral("Select folder")));

  Label_Title = new QLabel;
  Label_Title->setObjectName(QStringLiteral("Label_Title"));
  Label_Title->setWordWrap(true);
  Label_Title->hide();
  Edit_Folder = new QLineEdit;
  Edit_Folder->setObjectName(QStringLiteral("Edit_Folder"));

  FModel = new QFileSystemModel(this);
  FModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::Drives);
  FModel->setReadOnly(false);
  FModel->setRootPath(QStringLiteral("/"));
  Tree_Folder = new QTreeView;
  Tree_Folder->setObjectName(QStringLiteral("Tree_Folder"));
  Tree_Folder->setModel(FModel);
  for (int column = 1; column < FModel->columnCount(); ++column) Tree_Folder->hideColumn(column);
  Tree_Folder->header()->hide();
  Tree_Folder->setEditTriggers(QAbstractItemView::EditKeyPressed);

  Check_DoubleClick = new QCheckBox(LangText(QStringLiteral("Выбор по двойному клику"),
                                             QStringLiteral("Choose with a double click")));
  Check_DoubleClick->setObjectName(QStringLiteral("Check_DoubleClick"));
  Button_CreateFolder = new QPushButton(LangText(QStringLiteral("Создать"), QStringLiteral("New folder")));
  Button_CreateFolder->setObjectName(QStringLiteral("Button_CreateFolder"));
  Button_Ok = new QPushButton(QStringLiteral("OK"));
  Button_Ok->setObjectName(QStringLiteral("Button_Ok"));
  Button_Cancel = new QPushButton(LangText(QStringLiteral("Отмена"), QStringLiteral("Cancel")));
  Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
  Button_Ok->setDefault(true);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button_CreateFolder);
  buttons->addStretch();
  buttons->addWidget(Button_Ok);
  buttons->addWidget(Button_Cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label_Title);
  layout->addWidget(Edit_Folder);
  layout->addWidget(Tree_Folder, 1);
  layout->addWidget(Check_DoubleClick);
  layout->addLayout(buttons);
  resize(Scaled(kDesignWidth, this), Scaled(kDesignHeight, this));

  connect(Tree_Folder->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TDialogSelectFolder::SelectionChanged);
  connect(FModel, &QFileSystemModel::directoryLoaded, this, &TDialogSelectFolder::FolderLoaded);
  // A rename keeps the tree's row, and so its selection: the path field follows the new name.
  connect(FModel, &QFileSystemModel::fileRenamed, this,
          [this](const QString& Parent, const QString& OldName, const QString& NewName) {
            if (FSelected == QDir(Parent).filePath(OldName)) FSelected = QDir(Parent).filePath(NewName);
            SelectionChanged();
          });
  Edit_Folder->installEventFilter(this);
  connect(Edit_Folder, &QLineEdit::textEdited, this, &TDialogSelectFolder::UpdateButtons);
  connect(Tree_Folder, &QTreeView::doubleClicked, this, [this] {
    if (Check_DoubleClick->isChecked()) accept();
  });
  connect(Button_CreateFolder, &QPushButton::clicked, this, &TDialogSelectFolder::CreateFolder);
  connect(Button_Ok, &QPushButton::clicked, this, &TDialogSelectFolder::accept);
  connect(Button_Cancel, &QPushButton::clicked, this, &TDialogSelectFolder::reject);
  SelectionChanged();
  TranslateForm(*this, QStringLiteral("Dialog.SelectFolder"));
}

void TDialogSelectFolder::SetTitle(const QString& Title) {
  Label_Title->setText(Title);
  Label_Title->setVisible(!Title.isEmpty());
}

bool TDialogSelectFolder::Select(const QString& Path) {
  if (!IsFolder(Path)) return false;
  FSelected = QDir::cleanPath(QFileInfo(Path).absoluteFilePath());
  return ShowSelected();
}

bool TDialogSelectFolder::ShowSelected() {
  const QModelIndex index = FModel->index(FSelected);
  if (!index.isValid()) return false;
  Tree_Folder->setCurrentIndex(index);
  for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent()) Tree_Folder->expand(parent);
  Tree_Folder->scrollTo(index, QAbstractItemView::PositionAtCenter);
  return true;
}

// The model reads each folder in the background once the tree opens it: the rows above the
// selected folder grow after it was shown, and it has to be brought back into view.
void TDialogSelectFolder::FolderLoaded(const QString& Folder) {
  if (FSelected.isEmpty()) return;
  const QString prefix = Folder.endsWith(u'/') ? Folder : Folder + u'/';
  if (FSelected == Folder || FSelected.startsWith(prefix)) ShowSelected();
}

void TDialogSelectFolder::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // Given no folder, the dialog opens where a person's own folders are rather than at a closed "/".
  if (!Tree_Folder->currentIndex().isValid()) Select(QDir::homePath());
  // Only now has the tree its height, which centring the selection needs.
  if (!FSelected.isEmpty()) ShowSelected();
}

void TDialogSelectFolder::SetFolder(const QString& Folder) { Select(NearestExistingFolder(Folder)); }

QString TDialogSelectFolder::Folder() const {
  const QModelIndex current = Tree_Folder->currentIndex();
  return current.isValid() ? FModel->filePath(current) : QString();
}

void TDialogSelectFolder::SelectionChanged() {
  const QString path = Folder();
  // A folder the person picks stays where it is as the tree goes on reading.
  if (path != FSelected) FSelected.clear();
  if (!path.isEmpty()) Edit_Folder->setText(path);
  UpdateButtons();
}

// OK takes the typed folder, or else the tree's (see accept): it is there to press as soon as
// either is a folder, before the tree has moved to what was typed.
void TDialogSelectFolder::UpdateButtons() {
  const bool selected = IsFolder(Folder());
  Button_Ok->setEnabled(selected || IsFolder(Edit_Folder->text()));
  Button_CreateFolder->setEnabled(selected);
}

void TDialogSelectFolder::accept() {
  Select(Edit_Folder->text());
  if (IsFolder(Folder())) QDialog::accept();
}

void TDialogSelectFolder::CreateFolder() {
  const QString parent = Folder();
  if (!IsFolder(parent)) return;
  // A free name, so that the rename that follows can never be a rename of a folder already there.
  const QString base = GetVar(QStringLiteral("New folder"));
  QString name = base;
  for (int n = 2; QFileInfo::exists(QDir(parent).filePath(name)); ++n) name = base + u' ' + QString::number(n);
  if (!QDir(parent).mkdir(name)) return;
  const QString created = QDir(parent).filePath(name);
  if (Select(created)) Tree_Folder->edit(Tree_Folder->currentIndex());
}

void TDialogSelectFolder::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
    if (Event->modifiers().testFlag(Qt::ControlModifier)) {
      accept();
      return;
    }
  }
  QDialog::keyPressEvent(Event);
}

bool TDialogSelectFolder::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == Edit_Folder && Event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(Event);
    // Enter in the path field moves the tree to the typed folder, and only that: the person sees
    // where it went before confirming.
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter && !key->modifiers().testFlag(Qt::ControlModifier)) {
      Select(Edit_Folder->text());
      return true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

void TDialogSelectFolder::LoadSettings(const TIniFile32& Ini, const QString& Section) {
  ReadFormState(Ini, Section, {}, *this, soSize);
  Check_DoubleClick->setChecked(Ini.BooleanRead(Section, QStringLiteral("DoubleClick"), Check_DoubleClick->isChecked()));
  SetFolder(Ini.StringRead(Section, QStringLiteral("Folder")));
}

void TDialogSelectFolder::SaveSettings(TIniFile32& Ini, const QString& Section) const {
  WriteFormState(Ini, Section, {}, *this, soSize);
  Ini.StringWrite(Section, QStringLiteral("Folder"), Folder());
  Ini.BooleanWrite(Section, QStringLiteral("DoubleClick"), Check_DoubleClick->isChecked());
}

}  // namespace tagwright
