/*
 * Builds a path edit: a line edit and a browse button in one row. Browse opens the folder dialog
 * or the file dialog by the icon kind. Both dialogs read their remembered state from the shared
 * settings under a section named after the parent and the widget, and write it back afterwards.
 * The text changes only through SetText after a confirmed dialog, and the edit's textChanged is
 * relayed as the widget's own.
 */
#include "gui/PathEdit.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

#include "app/ProcessRunner.h"
#include "gui/DialogSelectFolder.h"
#include "gui/GuiSupport.h"
#include "support/IniFile.h"

namespace tagwright {

namespace {

constexpr int kButtonWidth = 24;

// A theme icon name, and the style's icon used when the theme has none. kIconLooks holds one entry
// per TSPButtonEditIcon value in the enum's order, since the constructor indexes it by that value.
struct TIconLook {
  const char* ThemeName;
  QStyle::StandardPixmap Fallback;
};
// By TSPButtonEditIcon.
constexpr TIconLook kIconLooks[] = {
    {"folder-open", QStyle::SP_DirOpenIcon},       {"document-open", QStyle::SP_FileIcon},
    {"audio-x-generic", QStyle::SP_MediaVolume},   {"video-x-generic", QStyle::SP_MediaPlay},
    {"image-x-generic", QStyle::SP_FileIcon},      {"folder-music", QStyle::SP_MediaPlay},
    {"application-x-executable", QStyle::SP_FileIcon}, {"text-x-generic", QStyle::SP_FileIcon},
    {"audio-x-mpegurl", QStyle::SP_FileDialogListView},
};

// "description|mask|description|mask" as the file dialog's filters ("description (mask)").
QStringList NameFilters(const QString& Filter) {
  const QStringList parts = Filter.split(u'|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
    filters << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(u';', u' ') + u')';
  return filters;
}

}  // namespace

TSPPathEdit::TSPPathEdit(TSPButtonEditIcon ButtonIcon, QWidget* Parent) : QWidget(Parent), FButtonIcon(ButtonIcon) {
  FEdit = new QLineEdit(this);
  FEdit->setObjectName(QStringLiteral("Edit"));
  FButton = new QToolButton(this);
  FButton->setObjectName(QStringLiteral("Button"));
  FButton->setIcon(ThemeIcon(kIconLooks[ButtonIcon].ThemeName, kIconLooks[ButtonIcon].Fallback));
  FButton->setFixedWidth(Scaled(kButtonWidth, this));
  // The button is as tall as the edit; the row keeps that height in a window that grows.
  FButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  ClickOnEnter(*FButton);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  layout->addWidget(FEdit, 1);
  layout->addWidget(FButton);
  // Focus given to the widget goes to the edit, so tabbing and buddy labels reach the text first.
  setFocusProxy(FEdit);
  setTabOrder(FEdit, FButton);
  connect(FEdit, &QLineEdit::textChanged, this, &TSPPathEdit::textChanged);
  connect(FButton, &QToolButton::clicked, this, &TSPPathEdit::Browse);
}

QString TSPPathEdit::Text() const { return FEdit->text(); }

void TSPPathEdit::SetText(const QString& Text) { FEdit->setText(Text); }

QString TSPPathEdit::SettingsSection() const {
  // A parent named "Options" and an edit named "Encoder" give "Options.Encoder"; an unnamed parent
  // leaves the edit's own name.
  return parentWidget() && !parentWidget()->objectName().isEmpty() ? parentWidget()->objectName() + u'.' + objectName()
                                                                    : objectName();
}

void TSPPathEdit::Browse() {
  if (FButtonIcon == beiFolder)
    BrowseFolder();
  else
    BrowseFile();
}

void TSPPathEdit::BrowseFolder() {
  const QString section = SettingsSection();
  TDialogSelectFolder dialog(window());
  dialog.LoadSettings(SharedIniFile(), section);
  dialog.SetTitle(FDialogTitle);
  dialog.SetFolder(ExpandHome(Text()));
  const bool confirmed = dialog.exec() == QDialog::Accepted;
  // Saved even when the dialog was cancelled.
  dialog.SaveSettings(SharedIniFile(), section);
  if (confirmed) SetText(dialog.Folder());
}

void TSPPathEdit::BrowseFile() {
  const QString section = SettingsSection();
  // The remembered filter index wins over the field; when the settings hold none, the field's
  // current value is kept.
  FFilterIndex = SharedIniFile().IntegerRead(section, QStringLiteral("FilterIndex"), FFilterIndex);
  // A bare program name ("lame") stands for where it is found; the dialog opens there.
  QString text = ExpandHome(Text());
  if (!text.isEmpty() && !text.contains(u'/'))
    if (const QString found = ResolveProgram(text); !found.isEmpty()) text = found;
  QFileDialog dialog(window(), FDialogTitle);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  const QStringList filters = NameFilters(FFilter.isEmpty() ? QStringLiteral("*|*") : FFilter);
  dialog.setNameFilters(filters);
  if (FFilterIndex >= 0 && FFilterIndex < filters.size()) dialog.selectNameFilter(filters[FFilterIndex]);
  dialog.setDirectory(NearestExistingFolder(QFileInfo(text).path()));
  if (!text.isEmpty()) dialog.selectFile(QFileInfo(text).fileName());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  SetText(dialog.selectedFiles().front());
  // indexOf gives -1 when the chosen filter is not in the list. The range check before
  // selectNameFilter then treats it as no preselection.
  FFilterIndex = int(filters.indexOf(dialog.selectedNameFilter()));
  SharedIniFile().IntegerWrite(section, QStringLiteral("FilterIndex"), FFilterIndex);
}

}  // namespace tagwright
