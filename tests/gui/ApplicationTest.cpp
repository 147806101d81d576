#include <gtest/gtest.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <memory>

#include "gui/Application.h"
#include "gui/GuiTestSupport.h"
#include "support/Language.h"

namespace tagwright {
namespace {

using testing::Child;

// The texts of a standard context menu, separators left out.
template <class TEdit>
QStringList ContextMenuTexts(TEdit& Edit) {
  const std::unique_ptr<QMenu> menu(Edit.createStandardContextMenu());
  QStringList texts;
  for (const QAction* action : menu->actions())
    if (!action->isSeparator()) texts << action->text();
  return texts;
}

// The captions a person reads on Qt's own file dialog (the one Qt draws, as on a desktop without
// a dialog of its own).
QStringList FileDialogTexts() {
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  QStringList texts;
  for (const char* label : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) texts << Child<QLabel>(dialog, label)->text();
  for (const QAbstractButton* button : Child<QDialogButtonBox>(dialog, "buttonBox")->buttons()) texts << button->text();
  return texts;
}

// Puts Qt's texts back into the tests' English, whatever a test chose.
struct ScopedQtTranslation {
  ~ScopedQtTranslation() { UseQtTranslation(TLangText(false)); }
};

TEST(QtTranslation, QtsOwnTextsAreRussianWhenTheProgramIsRussian) {
  const ScopedQtTranslation restore;
  QLineEdit edit;
  QPlainTextEdit log;
  log.setReadOnly(true);
  log.setPlainText("Done");
  log.selectAll();
  const QStringList englishEdit = ContextMenuTexts(edit);
  const QStringList englishLog = ContextMenuTexts(log);
  const QStringList englishDialog = FileDialogTexts();
  ASSERT_EQ(englishEdit.size(), 7) << englishEdit.join(" | ").toStdString();
  EXPECT_TRUE(englishEdit.join(' ').contains("Select All")) << englishEdit.join(" | ").toStdString();
  EXPECT_TRUE(englishLog.join(' ').contains("&Copy")) << englishLog.join(" | ").toStdString();
  EXPECT_TRUE(englishDialog.contains("Look in:")) << englishDialog.join(" | ").toStdString();

  ASSERT_TRUE(UseQtTranslation(TLangText(true))) << "qtbase_ru.qm (qt6-translations-l10n) is not installed";
  const QStringList russianEdit = ContextMenuTexts(edit);
  const QStringList russianLog = ContextMenuTexts(log);
  const QStringList russianDialog = FileDialogTexts();
  const auto expectRussian = [](const QStringList& English, const QStringList& Russian) {
    ASSERT_EQ(Russian.size(), English.size());
    for (qsizetype i = 0; i < English.size(); ++i) {
      EXPECT_NE(Russian[i], English[i]);
      EXPECT_TRUE(std::any_of(Russian[i].begin(), Russian[i].end(),
                              [](QChar c) { return c.script() == QChar::Script_Cyrillic; }))
          << Russian[i].toStdString();
    }
  };
  expectRussian(englishEdit, russianEdit);
  expectRussian(englishLog, russianLog);
  expectRussian(englishDialog, russianDialog);
  EXPECT_TRUE(russianEdit.join(' ').contains("Копировать")) << russianEdit.join(" | ").toStdString();

  // Again and again: one translator at a time, and English once more when the language is.
  ASSERT_TRUE(UseQtTranslation(TLangText(true)));
  EXPECT_EQ(ContextMenuTexts(edit), russianEdit);
  ASSERT_TRUE(UseQtTranslation(TLangText(false)));
  EXPECT_EQ(ContextMenuTexts(edit), englishEdit);
  EXPECT_EQ(FileDialogTexts(), englishDialog);
}

}  // namespace
}  // namespace tagwright
