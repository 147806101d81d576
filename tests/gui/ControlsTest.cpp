/*
 * Tests of the program's own widgets, driven through Qt's event system: a combo box that stores
 * its choice as an index, a text or both; a path edit whose button opens the folder dialog or Qt's
 * file dialog; the folder dialog itself; and shell-style expansion of a leading tilde. A modal
 * dialog is answered by a ModalAnswerer callback that runs while it is open. The test then checks
 * what the edit, the dialog or the shared settings store holds once it has closed. PathEditTest
 * gives each test its own temporary folder and sets LC_ALL to C.UTF-8, and the tests expect
 * English captions such as "Select folder" and "New folder".
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "gui/DialogSelectFolder.h"
#include "gui/GuiSupport.h"
#include "gui/GuiTestSupport.h"
#include "gui/PathEdit.h"
#include "gui/SPComboBox.h"
#include "support/IniFile.h"
#include "support/Language.h"

namespace tagwright {
namespace {

using testing::Child;
using testing::ModalAnswerer;
using testing::WaitFor;

// Fourteen rates: index 12 is "256" and index 13, the last, is "320". ItemID joins the index and
// the text with a comma, as in "12,256".
TEST(SPComboBox, TheChoiceAsIndexTextOrBoth) {
  TSPComboBox bitrates;
  for (const int rate : {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320})
    bitrates.addItem(QString::number(rate));
  bitrates.SetItemIndexSave(12);
  EXPECT_EQ(bitrates.currentText(), "256");
  EXPECT_EQ(bitrates.ItemIndexSave(), 12);
  EXPECT_EQ(bitrates.ItemID(), "12,256");

  // Each case starts again from index 12, so the expected Index shows what the setter chose. The
  // stale id "0,320" lands on 13, so it is found by its text. An unknown text lands on 0, while an
  // unknown or textless id leaves the index at 12.
  struct Case {
    const char* What;
    std::function<void(TSPComboBox&)> Set;
    int Index;
  } cases[] = {
      {"a known text", [](TSPComboBox& c) { c.SetIndexText("64"); }, 4},
      {"an unknown text", [](TSPComboBox& c) { c.SetIndexText("100"); }, 0},
      {"an id", [](TSPComboBox& c) { c.SetItemID("3,56"); }, 3},
      {"an id whose index is stale", [](TSPComboBox& c) { c.SetItemID("0,320"); }, 13},
      {"an unknown id", [](TSPComboBox& c) { c.SetItemID("5,999"); }, 12},
      {"an id without a text", [](TSPComboBox& c) { c.SetItemID("5"); }, 12},
      {"prepared beyond the end", [](TSPComboBox& c) { c.Prepare(40, 5); }, 13},
  };
  for (const Case& c : cases) {
    bitrates.SetItemIndexSave(12);
    c.Set(bitrates);
    EXPECT_EQ(bitrates.currentIndex(), c.Index) << c.What;
  }
  // Set by the Prepare case, which runs last.
  EXPECT_EQ(bitrates.maxVisibleItems(), 5);

  // The current item wins over an earlier one of the same name.
  TSPComboBox names;
  names.addItems({"Rock", "rock"});
  names.setCurrentIndex(1);
  names.SetItemID("0,ROCK");
  EXPECT_EQ(names.currentIndex(), 1);
  // An empty box has no item to pick, so Prepare leaves the index at -1 even though it asks for
  // index 3.
  TSPComboBox empty;
  empty.Prepare(3, 8);
  EXPECT_EQ(empty.currentIndex(), -1);
}

// A path edit on a named panel, as the main window has them.
struct Panel {
  // The object names matter: the folder dialog keys its saved state by them, as
  // "Panel_Right.Edit_Folder" further down. Edit has Widget as its parent, and Widget is declared
  // first, so Widget is built before Edit and owns it.
  explicit Panel(TSPButtonEditIcon Icon) {
    Widget.setObjectName("Panel_Right");
    Edit = new TSPPathEdit(Icon, &Widget);
    Edit->setObjectName(Icon == beiFolder ? "Edit_Folder" : "Edit_Lame");
    (new QVBoxLayout(&Widget))->addWidget(Edit);
    Widget.show();
  }
  QWidget Widget;
  TSPPathEdit* Edit;
};

class PathEditTest : public ::testing::Test {
protected:
  // Makes the folder, with any missing parents, under the test's temporary folder and returns its
  // path.
  QString Folder(const QString& Name) {
    const QString path = FDir.filePath(Name);
    QDir().mkpath(path);
    return path;
  }
  QTemporaryDir FDir;
  testing::ScopedEnv FLocale{"LC_ALL", QByteArray("C.UTF-8")};
};

TEST_F(PathEditTest, TheFolderDialogStartsAtTheNearestFolderAndChangesTheTextOnlyWhenConfirmed) {
  const QString music = Folder("music");
  const QString other = Folder("music/other");
  Panel panel(beiFolder);
  // Neither gone nor deeper exists, so the dialog has to fall back to music, the nearest folder
  // that does.
  panel.Edit->SetText(music + "/gone/deeper");
  QString startedAt, title;
  {
    // The braces end this answerer before the next one is made, so only one of them answers each
    // dialog.
    ModalAnswerer<TDialogSelectFolder> cancel([&](TDialogSelectFolder& dialog) {
      startedAt = dialog.Folder();
      title = dialog.windowTitle();
      QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    QTest::mouseClick(panel.Edit->Button(), Qt::LeftButton);
    EXPECT_EQ(cancel.Count(), 1);
  }
  EXPECT_EQ(startedAt, music);
  EXPECT_EQ(title, "Select folder");
  EXPECT_EQ(panel.Edit->Text(), music + "/gone/deeper");

  ModalAnswerer<TDialogSelectFolder> choose([&](TDialogSelectFolder& dialog) {
    auto* path = Child<QLineEdit>(dialog, "Edit_Folder");
    path->setText(other);
    QTest::keyClick(path, Qt::Key_Return);  // moves the tree there
    startedAt = dialog.Folder();
    // Ctrl+Return confirms from inside the path field, where plain Return only moves the tree.
    QTest::keyClick(&dialog, Qt::Key_Return, Qt::ControlModifier);
  });
  QTest::mouseClick(panel.Edit->Button(), Qt::LeftButton);
  EXPECT_EQ(startedAt, other);
  EXPECT_EQ(panel.Edit->Text(), other);
  // The dialog keeps its last folder in the shared store, under the panel's and the edit's names.
  EXPECT_EQ(SharedIniFile().StringRead("Panel_Right.Edit_Folder", "Folder"), other);
  // Only the key's presence is checked, because the saved width depends on the window.
  EXPECT_TRUE(SharedIniFile().HasKey("Panel_Right.Edit_Folder", "Width"));
}

TEST_F(PathEditTest, TheFolderDialogTakesOnlyExistingFoldersAndMakesNewOnes) {
  const QString music = Folder("music");
  Folder("music/New folder");
  TDialogSelectFolder dialog(nullptr);
  dialog.SetFolder(music);
  dialog.show();
  auto* path = Child<QLineEdit>(dialog, "Edit_Folder");
  auto* ok = Child<QPushButton>(dialog, "Button_Ok");
  EXPECT_EQ(path->text(), music);
  EXPECT_TRUE(ok->isEnabled());

  // A path that names nothing, followed by Return, keeps music selected. OK then accepts that
  // earlier selection.
  path->setText(music + "/nothing here");
  QTest::keyClick(path, Qt::Key_Return);
  EXPECT_EQ(dialog.Folder(), music) << "a folder that does not exist is not selected";
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted) << "OK takes the selected folder";
  EXPECT_EQ(dialog.Folder(), music);

  dialog.SetFolder(music);
  // music/New folder was made at the start, so the button has to pick the next name.
  QTest::mouseClick(Child<QPushButton>(dialog, "Button_CreateFolder"), Qt::LeftButton);
  EXPECT_TRUE(QFileInfo(music + "/New folder 2").isDir()) << "the first free name";
  EXPECT_EQ(dialog.Folder(), music + "/New folder 2");
  EXPECT_FALSE(Child<QTreeView>(dialog, "Tree_Folder")->findChildren<QLineEdit*>().isEmpty()) << "ready to be named";
}

// Given no folder (an empty field, nothing chosen before), the dialog opens at the home folder,
// not at a closed "/".
TEST_F(PathEditTest, GivenNoFolderTheFolderDialogOpensAtTheHomeFolder) {
  const QString home = Folder("home/someone");
  // HOME points into the temporary folder, so the result does not depend on the machine's home.
  const testing::ScopedEnv homeEnv("HOME", home.toUtf8());
  TDialogSelectFolder dialog(nullptr);
  dialog.SetFolder("");
  dialog.show();
  EXPECT_EQ(dialog.Folder(), home);
  EXPECT_EQ(Child<QLineEdit>(dialog, "Edit_Folder")->text(), home);
  EXPECT_TRUE(Child<QPushButton>(dialog, "Button_Ok")->isEnabled());
}

// OK takes a typed folder (see the test above): it can be pressed once the path names one, with
// no Enter first, even while the tree has nothing selected.
TEST_F(PathEditTest, OkCanBePressedAsSoonAsTheTypedPathNamesAFolder) {
  const QString music = Folder("music");
  // HOME names a folder that is missing, so the dialog has no folder to open at and Folder starts
  // empty.
  const testing::ScopedEnv noHome("HOME", FDir.filePath("gone").toUtf8());
  TDialogSelectFolder dialog(nullptr);
  dialog.show();
  auto* path = Child<QLineEdit>(dialog, "Edit_Folder");
  auto* ok = Child<QPushButton>(dialog, "Button_Ok");
  ASSERT_EQ(dialog.Folder(), "");
  EXPECT_FALSE(ok->isEnabled());
  // All but the last character gives ".../musi", which names no folder. The last keystroke
  // completes the path.
  QTest::keyClicks(path, music.chopped(1));
  EXPECT_FALSE(ok->isEnabled()) << "not a folder yet";
  QTest::keyClicks(path, music.right(1));
  EXPECT_TRUE(ok->isEnabled());
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Folder(), music);
}

// A folder made with "New folder" and named in the tree is what the path field shows and OK takes.
TEST_F(PathEditTest, ANewFolderNamedInTheTreeIsWhatThePathFieldShows) {
  const QString music = Folder("music");
  TDialogSelectFolder dialog(nullptr);
  dialog.SetFolder(music);
  dialog.show();
  auto* tree = Child<QTreeView>(dialog, "Tree_Folder");
  QTest::mouseClick(Child<QPushButton>(dialog, "Button_CreateFolder"), Qt::LeftButton);
  ASSERT_EQ(dialog.Folder(), music + "/New folder");
  QLineEdit* name = nullptr;
  // The tree's name editor may appear only after events are processed, so WaitFor polls until one
  // exists.
  ASSERT_TRUE(WaitFor([&] {
    const QList<QLineEdit*> editors = tree->findChildren<QLineEdit*>();
    name = editors.isEmpty() ? nullptr : editors.front();
    return name != nullptr;
  }));
  name->selectAll();
  QTest::keyClicks(name, "Albums");
  QTest::keyClick(name, Qt::Key_Return);
  // The rename reaches the disk only after events are processed, so the test waits for the folder
  // before checking the names.
  ASSERT_TRUE(WaitFor([&] { return QFileInfo(music + "/Albums").isDir(); }));
  EXPECT_FALSE(QFileInfo::exists(music + "/New folder"));
  EXPECT_EQ(dialog.Folder(), music + "/Albums");
  EXPECT_EQ(Child<QLineEdit>(dialog, "Edit_Folder")->text(), music + "/Albums");
  QTest::mouseClick(Child<QPushButton>(dialog, "Button_Ok"), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Folder(), music + "/Albums");
}

// The dialog opens on the folder of the edit: selected, with its branch of the tree open and in
// view, however many folders come before it.
TEST_F(PathEditTest, TheFolderDialogOpensOnTheFolderOfTheEdit) {
  // The names a00 to a79 (for example, arg(7, 2, 10, '0') gives "a07") sort before zz. They push
  // the target far below the first screen, so the tree must scroll.
  for (int i = 0; i < 80; ++i) Folder(QStringLiteral("music/a%1").arg(i, 2, 10, QChar(u'0')));
  const QString target = Folder("music/zz/deeper/deepest");
  Panel panel(beiFolder);
  panel.Edit->SetText(target);
  bool shown = false;
  ModalAnswerer<TDialogSelectFolder> look([&](TDialogSelectFolder& dialog) {
    auto* tree = Child<QTreeView>(dialog, "Tree_Folder");
    shown = WaitFor([&] {
      const QModelIndex current = tree->currentIndex();
      bool open = current.isValid();
      // Every ancestor of the current index must be expanded, checked from the parent up to the
      // root.
      for (QModelIndex parent = current.parent(); open && parent.isValid(); parent = parent.parent())
        open = tree->isExpanded(parent);
      return open && dialog.Folder() == target && tree->viewport()->rect().contains(tree->visualRect(current));
    });
    dialog.reject();
  });
  QTest::mouseClick(panel.Edit->Button(), Qt::LeftButton);
  EXPECT_EQ(look.Count(), 1);
  EXPECT_TRUE(shown) << "selected, its parents open, scrolled into view";
}

// OK is the default button: Enter on the tree confirms, Enter on a button presses that button,
// and Enter in the path field only moves the tree.
TEST_F(PathEditTest, EnterInTheFolderDialogPressesTheDefaultOrTheFocusedButton) {
  const QString music = Folder("music");
  const QString other = Folder("music/other");
  struct Case {
    const char* Where;
    QDialog::DialogCode Result;
  } cases[] = {{"Tree_Folder", QDialog::Accepted}, {"Button_Cancel", QDialog::Rejected},
               {"Button_Ok", QDialog::Accepted}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Where);
    TDialogSelectFolder dialog(nullptr);
    dialog.SetFolder(music);
    dialog.show();
    // The key clicks below rely on focus, which needs the dialog to be the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto* path = Child<QLineEdit>(dialog, "Edit_Folder");
    path->setFocus();
    path->setText(other);
    // Return in the path field moves the tree to other without closing the dialog, for every case.
    QTest::keyClick(path, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible()) << "Enter in the path field does not confirm";
    EXPECT_EQ(dialog.Folder(), other);

    // Return on the tree goes to OK, the default button. On a button, Return presses that button,
    // so Cancel rejects.
    auto* target = Child<QWidget>(dialog, c.Where);
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), c.Result);
  }
}

TEST(ExpandHome, ALeadingTildeIsAHomeFolderAsInAShell) {
  const testing::ScopedEnv home("HOME", QByteArray("/home/someone"));
  // root's home comes from the password database, so the expected "~root/Music" is not hard-coded.
  const QByteArray rootHome = QByteArray(::getpwnam("root")->pw_dir);
  struct Case {
    QString Path;
    QString Expanded;
  } cases[] = {
      {"~", "/home/someone"},
      {"~/Music", "/home/someone/Music"},
      {"~root/Music", QString::fromUtf8(rootHome) + "/Music"},
      {"~no-such-user-here/Music", "~no-such-user-here/Music"},
      {"Music/~", "Music/~"},
      {"/srv/~/Music", "/srv/~/Music"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandHome(c.Path), c.Expanded) << c.Path.toStdString();

  // Without HOME, the password database says where the home folder is.
  const testing::ScopedEnv noHome("HOME", std::nullopt);
  // With HOME unset, getpwuid for the current user gives the expected home.
  EXPECT_EQ(ExpandHome("~/Music"), QString::fromUtf8(::getpwuid(::getuid())->pw_dir) + "/Music");
}

TEST_F(PathEditTest, TheFileDialogShowsTheEncoderAndPutsItsFullPathIntoTheEdit) {
  const QString bin = Folder("bin");
  // An executable script named lame, the file the filter should match. notes.txt is a file beside
  // it that should not match.
  const QString encoder = testing::MakeScript(bin, "lame", "exit 0");
  testing::WriteFile(bin, "notes.txt", "not an encoder");
  Panel panel(beiExe);
  // The filter is given as "description|pattern" and shows in the dialog as "lame (lame)".
  panel.Edit->SetFilter("lame|lame");
  panel.Edit->SetText(bin + "/old/lame");
  QStringList filters;
  QString directory;
  {
    ModalAnswerer<QFileDialog> choose([&](QFileDialog& dialog) {
      filters = dialog.nameFilters();
      directory = dialog.directory().absolutePath();
      dialog.selectFile(encoder);
      static_cast<QDialog&>(dialog).accept();
    });
    QTest::mouseClick(panel.Edit->Button(), Qt::LeftButton);
  }
  EXPECT_EQ(filters, QStringList{"lame (lame)"});
  EXPECT_EQ(directory, bin) << "the nearest folder that exists";
  EXPECT_EQ(panel.Edit->Text(), encoder);

  // A cancelled dialog leaves the chosen path in the edit.
  ModalAnswerer<QFileDialog> cancel([](QFileDialog& dialog) { dialog.reject(); });
  QTest::mouseClick(panel.Edit->Button(), Qt::LeftButton);
  EXPECT_EQ(cancel.Count(), 1);
  EXPECT_EQ(panel.Edit->Text(), encoder);
}

}  // namespace
}  // namespace tagwright
