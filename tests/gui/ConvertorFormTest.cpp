// The main window as a person uses it: clicks on its buttons, real files, the real encoder and
// decoders, its settings file before and after.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QShortcut>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>

#include <optional>

#include "gui/ConvertorForm.h"
#include "gui/DialogMessage.h"
#include "gui/FormSmartException.h"
#include "gui/GuiTestSupport.h"
#include "gui/DialogSelectFolder.h"
#include "gui/GuiSupport.h"
#include "gui/PathEdit.h"
#include "support/StopSignals.h"
#include "gui/SPComboBox.h"
#include "player/PlayerLibrary.h"
#include "support/ExceptionUtil.h"
#include "support/FileName.h"
#include "support/FileUtil.h"
#include "support/IniFile.h"
#include "support/Language.h"
#include "support/StagedFile.h"

namespace tagwright {
namespace {

using testing::Child;
using testing::kPatience;
using testing::MakeScript;
using testing::MakeTone;
using testing::ModalAnswerer;
using testing::ReadFile;
using testing::ScopedEnv;
using testing::WaitFor;
using testing::WriteFile;

const QString kSection = QStringLiteral("Converter");

class ConvertorFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FMusic = FDir.filePath("music");
    QDir().mkpath(FMusic);
    FIni = FDir.filePath("config/tagwright.ini");
    // The language, the code page, the trash and the run's journal are the test's own.
    FEnv.emplace_back("LC_ALL", QByteArray("C.UTF-8"));
    FEnv.emplace_back("TAGWRIGHT_CODEPAGE", std::nullopt);
    FEnv.emplace_back("XDG_DATA_HOME", QFile::encodeName(FDir.filePath("xdg-data")));
    FEnv.emplace_back("XDG_STATE_HOME", QFile::encodeName(FDir.filePath("xdg-state")));
    ExceptionUtil().SetLogFolder(FDir.filePath("logs"));
    SetLanguageFolder(FDir.filePath("lng"));
  }

  void TearDown() override {
    CloseErrorWindows();
    TStagedFile::FailWritesAfterForTesting(-1);
    ExceptionUtil().SetLogFolder({});
    SetLanguageFolder({});
  }

  static void CloseErrorWindows() {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (qobject_cast<TFormSmartException*>(window)) window->close();
    WaitFor([] { return TFormSmartException::OpenCount() == 0; });
  }

  // Runs need the sound output that ctest starts for the tests; without it a test fails (rather
  // than waiting for an answer to the window's question that nobody gives).
  static bool SoundOutputOfTheTests() {
    const bool found = HasRealOutputDevice();
    if (!found) ADD_FAILURE() << "no sound output device: run the window tests through ctest, which starts one";
    return true;
  }

  std::unique_ptr<TConvertorForm> Start(std::function<bool()> HasOutputDevice = SoundOutputOfTheTests) {
    auto form = std::make_unique<TConvertorForm>(TConvertorOptions{FIni, std::move(HasOutputDevice)});
    form->show();
    return form;
  }

  // Closes the window the way its close box does.
  static void Close(std::unique_ptr<TConvertorForm>& Form) {
    EXPECT_TRUE(Form->close());
    Form.reset();
  }

  static QStringList Log(const TConvertorForm& Form) {
    return Child<QPlainTextEdit>(Form, "Memo")->toPlainText().split(u'\n');
  }
  static QString Status(const TConvertorForm& Form) { return Child<QLabel>(Form, "StatusText")->text(); }
  static QProgressBar& Progress(const TConvertorForm& Form) { return *Child<QProgressBar>(Form, "ProgressBar"); }
  static QPushButton& Button(const TConvertorForm& Form, const char* Name) { return *Child<QPushButton>(Form, Name); }
  static TSPPathEdit& PathEdit(const TConvertorForm& Form, const char* Name) { return *Child<TSPPathEdit>(Form, Name); }
  static QCheckBox& Check(const TConvertorForm& Form, const char* Name) { return *Child<QCheckBox>(Form, Name); }
  static TSPComboBox& Bitrate(const TConvertorForm& Form) { return *Child<TSPComboBox>(Form, "Combo_Bitrate"); }
  static QSpinBox& Jobs(const TConvertorForm& Form) { return *Child<QSpinBox>(Form, "Spin_Jobs"); }
  static QRadioButton& Mode(const TConvertorForm& Form, int Index) {
    return *Child<QRadioButton>(Form, QStringLiteral("Group_Mode_%1").arg(Index).toLatin1().constData());
  }
  static int CheckedMode(const TConvertorForm& Form) {
    for (int mode = 0; mode < 6; ++mode)
      if (Mode(Form, mode).isChecked()) return mode;
    return -1;
  }

  // On the button's left end: a check box or an option takes clicks only on its box and its text,
  // which a layout may have stretched far from the middle.
  static void Click(QAbstractButton& Target) {
    QTest::mouseClick(&Target, Qt::LeftButton, {}, QPoint(6, Target.height() / 2));
  }

  // A window set to re-encode every file of the music folder with Encoder, one file after the
  // other, so that each can be watched.
  std::unique_ptr<TConvertorForm> StartReencodingOneByOne(const QString& Encoder) {
    auto form = Start();
    PathEdit(*form, "Edit_Folder").SetText(FMusic);
    PathEdit(*form, "Edit_Lame").SetText(Encoder);
    Click(Mode(*form, 5));
    Jobs(*form).setValue(1);
    return form;
  }

  // Clicks a start button and waits for the run to end (a run that cannot start ends before the
  // click returns).
  static void Run(TConvertorForm& Form, const char* StartButton) {
    QSignalSpy finished(&Form, &TConvertorForm::RunFinished);
    Click(Button(Form, StartButton));
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(kPatience));
  }

  QString InMusic(const QString& Name) const { return QDir(FMusic).filePath(Name); }

  // Drags Links onto Target and lets them go there, as a file manager does (the links, and the
  // same as text). A drag that was refused is let go all the same: it must change nothing either.
  // Answers how the drop was taken (IgnoreAction: refused).
  static Qt::DropAction DragAndDrop(QWidget& Target, const QStringList& Links) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& link : Links) urls << QUrl(link);
    data.setUrls(urls);
    data.setText(Links.join('\n'));
    const QPoint at = Target.rect().center();
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Target, &enter);
    QDropEvent drop(QPointF(at), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Target, &drop);
    EXPECT_EQ(enter.isAccepted(), drop.isAccepted()) << "a drag taken as it comes is taken as it is let go";
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
  }

  QTemporaryDir FDir;
  QString FMusic;
  QString FIni;
  std::list<ScopedEnv> FEnv;
};

TEST_F(ConvertorFormTest, AFirstStartShowsTheDefaultsAndClosingKeepsThem) {
  auto form = Start();
  EXPECT_EQ(form->windowTitle(), "Tagwright v." + TFileUtil::ExeVersion(true));
  EXPECT_TRUE(PathEdit(*form, "Edit_Folder").Text().isEmpty());
  EXPECT_TRUE(Check(*form, "Check_Recurse").isChecked());
  EXPECT_EQ(CheckedMode(*form), 0);
  EXPECT_EQ(PathEdit(*form, "Edit_Lame").Text(), "lame");
  EXPECT_EQ(Bitrate(*form).currentText(), "256");
  EXPECT_EQ(Bitrate(*form).count(), 14);
  EXPECT_TRUE(Check(*form, "Check_Backup").isChecked());
  EXPECT_TRUE(Check(*form, "Check_UseTrash").isChecked());
  EXPECT_EQ(Jobs(*form).value(), 0);
  EXPECT_EQ(Jobs(*form).text(), "Automatic (one per core)");
  EXPECT_EQ(Jobs(*form).maximum(), 64);
  EXPECT_FALSE(Button(*form, "Button_Cancel").isEnabled());
  EXPECT_TRUE(Button(*form, "Button_Check").isEnabled());
  EXPECT_TRUE(Button(*form, "Button_Convert").isEnabled());
  EXPECT_TRUE(Button(*form, "Button_Convert").font().bold());
  EXPECT_TRUE(Status(*form).isEmpty());
  EXPECT_EQ(Progress(*form).value(), 0);
  EXPECT_EQ(Log(*form), QStringList{""});
  const QRect placed = form->geometry();
  EXPECT_TRUE(form->screen()->availableGeometry().contains(placed.center())) << "centred on the desktop";
  EXPECT_FALSE(QFile::exists(FIni)) << "nothing is written before the window closes";
  Close(form);

  const QByteArray bytes = ReadFile(FIni);
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF[Converter]\r\n")) << bytes.toStdString();
  const TIniFile32 ini(FIni);
  EXPECT_EQ(ini.ReadSections(), QStringList{"Converter"});
  QStringList keys = ini.ReadSectionNames(kSection);
  keys.sort();
  EXPECT_EQ(keys, QStringList({"Check_Backup_Checked", "Check_Recurse_Checked", "Check_UseTrash_Checked",
                               "Combo_Bitrate_ItemIndexSave", "Edit_Folder_Text", "Group_Mode_ItemIndex", "Height",
                               "Left", "Spin_Jobs_Value", "State", "Top", "Width"}));
  EXPECT_EQ(ini.StringRead(kSection, "Check_Recurse_Checked"), "True");
  EXPECT_EQ(ini.StringRead(kSection, "Combo_Bitrate_ItemIndexSave"), "12");
  EXPECT_EQ(ini.StringRead(kSection, "Group_Mode_ItemIndex"), "0");
  EXPECT_EQ(ini.StringRead(kSection, "Spin_Jobs_Value"), "0");
  EXPECT_EQ(ini.IntegerRead(kSection, "Width", 0), placed.width());
  EXPECT_EQ(ini.IntegerRead(kSection, "Height", 0), placed.height());
  EXPECT_EQ(ini.IntegerRead(kSection, "State", -1), 0);
}

TEST_F(ConvertorFormTest, ALaterStartRestoresTheChoicesButNotTheEncoder) {
  auto form = Start();
  PathEdit(*form, "Edit_Folder").SetText(FMusic);
  Click(Check(*form, "Check_Recurse"));
  Click(Mode(*form, 3));
  Bitrate(*form).SetItemIndexSave(5);
  Click(Check(*form, "Check_Backup"));
  Click(Check(*form, "Check_UseTrash"));
  Jobs(*form).setFocus();
  QTest::keyClick(&Jobs(*form), Qt::Key_Up);  // from automatic to one file at a time
  QTest::keyClick(&Jobs(*form), Qt::Key_Up);
  PathEdit(*form, "Edit_Lame").SetText("/opt/encoders/lame");
  form->resize(760, 540);
  form->move(23, 17);
  Close(form);
  EXPECT_FALSE(QString::fromUtf8(ReadFile(FIni)).contains("encoders")) << "the encoder's path is not kept";

  form = Start();
  EXPECT_EQ(PathEdit(*form, "Edit_Folder").Text(), FMusic);
  EXPECT_FALSE(Check(*form, "Check_Recurse").isChecked());
  EXPECT_EQ(CheckedMode(*form), 3);
  EXPECT_EQ(Bitrate(*form).currentText(), "80");
  EXPECT_FALSE(Check(*form, "Check_Backup").isChecked());
  EXPECT_FALSE(Check(*form, "Check_UseTrash").isChecked());
  EXPECT_EQ(Jobs(*form).value(), 2);
  EXPECT_EQ(PathEdit(*form, "Edit_Lame").Text(), "lame");
  EXPECT_EQ(form->size(), QSize(760, 540));
  EXPECT_EQ(form->pos(), QPoint(23, 17));

  // Closing without a change leaves the file as it was, not even rewritten.
  struct stat before {}, after {};
  ASSERT_EQ(::stat(QFile::encodeName(FIni).constData(), &before), 0);
  Close(form);
  ASSERT_EQ(::stat(QFile::encodeName(FIni).constData(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
}

TEST_F(ConvertorFormTest, StoredValuesAreReadAsTheStoreReadsThem) {
  struct Case {
    const char* Line;
    bool Recurse;
    int Mode;
    const char* Bitrate;
    int Jobs = 0;
  } cases[] = {
      {"Check_Recurse_Checked=TRUE", true, 0, "256"},
      {"Check_Recurse_Checked=1", false, 0, "256"},  // a boolean is "True" or it is false
      {"Group_Mode_ItemIndex=0x4", true, 4, "256"},
      {"Combo_Bitrate_ItemIndexSave=0", true, 0, "32"},
      {"Spin_Jobs_Value=1", true, 0, "256", 1},
      {"Spin_Jobs_Value=64", true, 0, "256", 64},
      // An index no choice has keeps the default rather than the most drastic mode or no bit rate.
      {"Group_Mode_ItemIndex=9", true, 0, "256"},
      {"Group_Mode_ItemIndex=-1", true, 0, "256"},
      {"Combo_Bitrate_ItemIndexSave=14", true, 0, "256"},
      // A number of jobs out of range is not cut to 64 or to 1: the automatic choice stays.
      {"Spin_Jobs_Value=65", true, 0, "256"},
      {"Spin_Jobs_Value=-3", true, 0, "256"},
      {"Spin_Jobs_Value=many", true, 0, "256"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    WriteFile(QFileInfo(FIni).absolutePath(), "tagwright.ini", QByteArray("[Converter]\n") + c.Line + "\n");
    const auto form = Start();
    EXPECT_EQ(Check(*form, "Check_Recurse").isChecked(), c.Recurse);
    EXPECT_EQ(CheckedMode(*form), c.Mode);
    EXPECT_EQ(Bitrate(*form).currentText(), c.Bitrate);
    EXPECT_EQ(Jobs(*form).value(), c.Jobs);
  }
}

TEST_F(ConvertorFormTest, ASettingsFileThatCannotBeReadIsReportedAndKept) {
  const ScopedEnv locales("LOCPATH", QFile::encodeName(testing::FixturePath("locales")));
  const QByteArray damaged = QByteArray("[Converter]\r\nGroup_Mode_ItemIndex=4\r\n") + QByteArray(32, '\0');
  // The good lines of a damaged file are used; an unreadable file leaves the defaults. Either way
  // the message says so, and that the file is kept as it is.
  struct Case {
    const char* What;
    const char* Locale;
    QByteArray Bytes;
    bool Unreadable;
    int Mode;
    QString Message;  // %1 the file, %2 the system's reason
  } cases[] = {
      {"damaged", "C.UTF-8", damaged, false, 4,
       "%1: line 3 holds a NUL character, which a settings file never has, and was not read; the other lines were. "
       "The file is left as it is and will not be written over: correct or delete that line."},
      {"unreadable", "C.UTF-8", "[Converter]\r\nGroup_Mode_ItemIndex=4\r\n", true, 0,
       "%1 cannot be read (%2), so the window starts with its default settings. The file is left as it is and will "
       "not be written over, so the choices made now are not kept: make the file readable, or delete it, and start "
       "the program again."},
      {"unreadable, in Russian", "ru_RU.UTF-8", "[Converter]\r\nGroup_Mode_ItemIndex=4\r\n", true, 0,
       "Не удалось прочитать %1 (%2), поэтому окно открыто с настройками по умолчанию. Файл оставлен как есть и не "
       "будет перезаписан, так что выбранное сейчас не сохранится: сделайте файл доступным для чтения или удалите его "
       "и запустите программу снова."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const ScopedEnv locale("LC_ALL", QByteArray(c.Locale));
    WriteFile(QFileInfo(FIni).absolutePath(), "tagwright.ini", c.Bytes);
    std::optional<testing::ScopedNoFileOverride> asUser;
    if (c.Unreadable) {
      QFile::setPermissions(FIni, QFile::WriteOwner);
      asUser.emplace();
    }
    auto form = Start();
    EXPECT_EQ(CheckedMode(*form), c.Mode);
    QLabel* shown = nullptr;
    ASSERT_TRUE(WaitFor([&shown] {
      for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<TFormSmartException*>(window) && window->isVisible())
          shown = Child<QLabel>(*window, "Label_Error");
      return shown != nullptr;
    }));
    EXPECT_EQ(shown->text(), c.Message.arg(FIni, SystemReason(EACCES)));
    Click(Mode(*form, 2));
    Close(form);
    asUser.reset();
    EXPECT_EQ(ReadFile(FIni), c.Bytes) << "neither closing nor a change of choice writes over the file";
    CloseErrorWindows();
  }
}

TEST_F(ConvertorFormTest, TheInterfaceIsRussianExactlyWhenTheCountryIsRussia) {
  const ScopedEnv locales("LOCPATH", QFile::encodeName(testing::FixturePath("locales")));
  struct Caption {
    const char* Control;
    const char* Russian;
    const char* English;
  } captions[] = {
      {"Button_Cancel", "Отмена", "Abort operation"},
      {"Button_Convert", "Запустить конвертацию (с изменением)", "Convert files (apply changes)"},
      {"Button_Check", "Проверить файлы (без изменения)", "Check files (do not change)"},
      {"Check_Recurse", "Искать в подкаталогах", "Search subdirectories"},
      {"Label_Folder", "Каталог с аудио файлами", "Audio file folder"},
      {"Label_Lame", "Расположение файла Lame.exe", "Lame.exe path"},
      {"Label_Bitrate", "Степень сжатия (кб/сек) CBR", "MP3 output bitrate (kb/sec) [CBR] "},
      {"Group_Mode", "Режим работы: ", "Work mode"},
      {"Group_Mode_0", "Перезаписать MP3 теги несовместимых файлов", "Rewrite MP3 tags for incompatible files"},
      {"Group_Mode_1", "Перезаписать MP3 теги ВСЕХ файлов", "Rewrite MP3 tags for ALL files"},
      {"Group_Mode_2", "Перезаписать MP3 теги и перекодировать несовместимые файлы",
       "Rewrite MP3 tags and re-encode incompatible files"},
      {"Group_Mode_3", "Перекодировать файлы, кодированные не Lame", "Re-encode ONLY non-Lame files"},
      {"Group_Mode_4", "Перекодировать файлы, кодированные с VBR", "Re-encode ONLY VBR files"},
      {"Group_Mode_5", "Перекодировать ВСЕ файлы (*.mp3, *.wav)", "Re-encode ALL (*.mp3, *.wav)"},
      {"Check_Backup", "Сохранить резервную копию файла (*.bak)", "Backup original files after re-encode (*.bak)"},
      {"Check_UseTrash", "Использовать Корзину Windows", "Use Windows Recycle bin"},
      {"Label_Jobs", "Файлов обрабатывать одновременно", "Files worked on at once"},
  };
  for (const auto& [locale, russian] : {std::pair{"ru_RU.UTF-8", true}, std::pair{"ru_UA.UTF-8", false}}) {
    SCOPED_TRACE(locale);
    const ScopedEnv all("LC_ALL", QByteArray(locale));
    auto form = Start();
    EXPECT_EQ(form->IsRussianUI(), russian);
    for (const Caption& caption : captions) {
      QObject* control = form->findChild<QObject*>(QString::fromLatin1(caption.Control));
      ASSERT_NE(control, nullptr) << caption.Control;
      QString text = qobject_cast<QGroupBox*>(control) ? control->property("title").toString()
                                                        : control->property("text").toString();
      text.remove(u'&');  // the key that reaches the control (see below), not a part of its text
      EXPECT_EQ(text, QString::fromUtf8(russian ? caption.Russian : caption.English)) << caption.Control;
    }
    EXPECT_EQ(Jobs(*form).text(), russian ? QStringLiteral("Автоматически (по числу ядер)")
                                          : QStringLiteral("Automatic (one per core)"));
    EXPECT_TRUE(Jobs(*form).toolTip().startsWith(russian ? QStringLiteral("Журнал") : QStringLiteral("The log")));
    // Each work mode and what is kept of a replaced file say what they do, in the same language.
    QSet<QString> hints;
    for (const char* name : {"Group_Mode_0", "Group_Mode_1", "Group_Mode_2", "Group_Mode_3", "Group_Mode_4",
                             "Group_Mode_5", "Check_Backup", "Check_UseTrash"}) {
      const QString hint = Child<QWidget>(*form, name)->toolTip();
      EXPECT_EQ(hint.contains(QRegularExpression("[А-Яа-я]")), russian) << name << ": " << hint.toStdString();
      hints.insert(hint);
    }
    EXPECT_EQ(hints.size(), 8);
    EXPECT_TRUE(form->windowTitle().startsWith("Tagwright v.")) << "the caption is not translated";
    // The run speaks the same language.
    PathEdit(*form, "Edit_Folder").SetText(FMusic);
    Run(*form, "Button_Check");
    EXPECT_EQ(Log(*form).back(), russian ? QStringLiteral("Всего файлов в каталоге: 0")
                                         : QStringLiteral("Total FoundFiles in folder: 0"));
  }
}

TEST_F(ConvertorFormTest, ACheckRunListsTheFilesThatDoNotPlay) {
  MakeTone(FMusic, "good.mp3", 1);
  MakeTone(FMusic, "Sub/deeper.mp3", 1, {"-V", "4"});
  const QString broken = WriteFile(FMusic, "broken.mp3", "This is a letter, not a song.\n");
  const QString empty = WriteFile(FMusic, "empty.mp3", {});
  WriteFile(FMusic, "ignored.wav", "not looked at outside mode 5");
  auto form = Start();
  PathEdit(*form, "Edit_Folder").SetText(FMusic);
  Run(*form, "Button_Check");
  // Each file that does not play has the reason on an indented line of its own.
  const QStringList log = Log(*form);
  QStringList reports;
  for (qsizetype i = 0; i < log.size(); ++i) {
    if (!log[i].startsWith("    ")) {
      reports << log[i];
    } else {
      // Newest entries come first, yet the reason stands under its file.
      ASSERT_GT(i, 0);
      EXPECT_TRUE(log[i - 1].endsWith("[Can't fix!]")) << "the reason stands under its file: " << log[i].toStdString();
    }
  }
  EXPECT_EQ(reports, QStringList({"Found incompatible files: 2", "", "2: \"" + empty + " \" [Can't fix!]",
                                  "1: \"" + broken + " \" [Can't fix!]", "", "Total FoundFiles in folder: 4"}))
      << log.join('\n').toStdString();
  EXPECT_EQ(log.size(), reports.size() + 2);
  EXPECT_TRUE(Status(*form).isEmpty());
  EXPECT_EQ(Progress(*form).value(), 0);
  EXPECT_EQ(Progress(*form).maximum(), 4);
  EXPECT_TRUE(Button(*form, "Button_Check").isEnabled());
  EXPECT_FALSE(Button(*form, "Button_Cancel").isEnabled());
  EXPECT_EQ(ReadFile(broken), "This is a letter, not a song.\n");
}

TEST_F(ConvertorFormTest, AConvertingRunShowsItsProgressAndReplacesTheFiles) {
  QList<QByteArray> before;
  for (const char* name : {"1.mp3", "2.mp3", "3.mp3"}) before << ReadFile(MakeTone(FMusic, name, 1));
  // Slow enough to look at the window while it works.
  const QString encoder = MakeScript(FDir.path(), "slow-lame", "sleep 1\nexec lame \"$@\"");
  auto form = StartReencodingOneByOne(encoder);
  Bitrate(*form).SetItemIndexSave(8);  // 128
  QSignalSpy finished(form.get(), &TConvertorForm::RunFinished);
  Click(Button(*form, "Button_Convert"));

  ASSERT_TRUE(WaitFor([&] { return Status(*form) == "Converting: 2.mp3"; })) << Status(*form).toStdString();
  EXPECT_EQ(Progress(*form).value(), 1);
  EXPECT_EQ(Progress(*form).maximum(), 3);
  EXPECT_EQ(Log(*form).front(), "Done: " + InMusic("1.mp3"));
  EXPECT_TRUE(Button(*form, "Button_Cancel").isEnabled());
  EXPECT_FALSE(Button(*form, "Button_Check").isEnabled());
  EXPECT_FALSE(Button(*form, "Button_Convert").isEnabled());

  ASSERT_TRUE(finished.wait(kPatience));
  EXPECT_EQ(Log(*form), QStringList({"Files were converted. Found no incompatible files!", "Done: " + InMusic("3.mp3"),
                                     "Done: " + InMusic("2.mp3"), "Done: " + InMusic("1.mp3"), "",
                                     "Total FoundFiles in folder: 3"}));
  EXPECT_TRUE(Status(*form).isEmpty());
  EXPECT_EQ(Progress(*form).value(), 0);
  EXPECT_FALSE(Button(*form, "Button_Cancel").isEnabled());
  for (int i = 0; i < 3; ++i) {
    const QString song = InMusic(QStringLiteral("%1.mp3").arg(i + 1));
    EXPECT_EQ(ReadFile(song + ".bak"), before[i]);
    EXPECT_EQ(testing::RunTool("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries", "stream=bit_rate",
                                           "-of", "default=nw=1", song}),
              "bit_rate=128000\n");
  }
}

// The window's number of jobs is the one the run uses: with one, no encoder starts before the one
// before it has ended, however many cores the machine has.
TEST_F(ConvertorFormTest, WithOneJobTheFilesAreConvertedOneAfterTheOther) {
  for (const char* name : {"1.mp3", "2.mp3", "3.mp3"}) MakeTone(FMusic, name, 1);
  const QString trace = FDir.filePath("trace");
  const QString encoder = MakeScript(FDir.path(), "tracing-lame",
                                     "echo start >>'" + QFile::encodeName(trace) + "'\nsleep 1\nlame \"$@\"\nstatus=$?\n"
                                     "echo end >>'" + QFile::encodeName(trace) + "'\nexit $status");
  auto form = StartReencodingOneByOne(encoder);
  Run(*form, "Button_Convert");
  EXPECT_EQ(Log(*form).front(), "Files were converted. Found no incompatible files!");
  EXPECT_EQ(ReadFile(trace), QByteArray("start\nend\n").repeated(3));
}

TEST_F(ConvertorFormTest, AbortStopsTheRunAtTheNextFileAlsoWhileTheEncoderWorks) {
  for (const char* name : {"1.mp3", "2.mp3", "3.mp3"}) MakeTone(FMusic, name, 1);
  const QString encoder = MakeScript(FDir.path(), "slow-lame", "sleep 3\nexec lame \"$@\"");
  auto form = StartReencodingOneByOne(encoder);
  QSignalSpy finished(form.get(), &TConvertorForm::RunFinished);
  Click(Button(*form, "Button_Convert"));
  ASSERT_TRUE(WaitFor([&] { return Status(*form) == "Converting: 1.mp3"; }));

  // Heard at once, while the encoder still works on the first file.
  Click(Button(*form, "Button_Cancel"));
  EXPECT_EQ(Log(*form).front(), "Aborting! Wait...");
  EXPECT_FALSE(Button(*form, "Button_Cancel").isEnabled());
  EXPECT_EQ(Status(*form), "Converting: 1.mp3");

  ASSERT_TRUE(finished.wait(kPatience));
  EXPECT_EQ(Log(*form), QStringList({"Conversion aborted after files: 1 of 3. Incompatible files left: 0", "Aborted!",
                                     "Done: " + InMusic("1.mp3"), "Aborting! Wait...", "",
                                     "Total FoundFiles in folder: 3"}));
  EXPECT_TRUE(QFile::exists(InMusic("1.mp3.bak")));
  EXPECT_FALSE(QFile::exists(InMusic("2.mp3.bak")));
  EXPECT_TRUE(Button(*form, "Button_Convert").isEnabled());
}

TEST_F(ConvertorFormTest, ClosingDuringARunStopsItAtTheNextFileFirst) {
  for (const char* name : {"1.mp3", "2.mp3"}) MakeTone(FMusic, name, 1);
  const QByteArray second = ReadFile(InMusic("2.mp3"));
  const QString encoder = MakeScript(FDir.path(), "slow-lame", "sleep 2\nexec lame \"$@\"");
  auto form = StartReencodingOneByOne(encoder);
  Click(Button(*form, "Button_Convert"));
  ASSERT_TRUE(WaitFor([&] { return Status(*form) == "Converting: 1.mp3"; }));

  EXPECT_FALSE(form->close()) << "the window waits for the file in hand";
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(Log(*form).front(), "Aborting! Wait...");
  ASSERT_TRUE(WaitFor([&] { return !form->isVisible(); }));
  EXPECT_EQ(Log(*form).front(), "Conversion aborted after files: 1 of 2. Incompatible files left: 0");
  EXPECT_EQ(ReadFile(InMusic("2.mp3")), second);
  EXPECT_TRUE(QFile::exists(FIni)) << "the settings were written as the window closed";
  form.reset();
}

TEST_F(ConvertorFormTest, ARunThatCannotStartOnlySaysWhy) {
  auto form = Start();
  PathEdit(*form, "Edit_Folder").SetText(FMusic);
  Run(*form, "Button_Check");
  const QStringList earlier = Log(*form);
  ASSERT_EQ(earlier.back(), "Total FoundFiles in folder: 0");

  // Only a run that may re-encode needs the encoder.
  struct Case {
    QString Folder;
    QString Encoder;
    const char* Button;
    const char* Message;
    bool LogCleared;
  } cases[] = {
      {FDir.filePath("no such folder"), "lame", "Button_Check", "File folder doesn't exist!", false},
      {FMusic, FDir.filePath("no-lame"), "Button_Convert", "Lame.exe not found!", true},
  };
  Click(Mode(*form, 2));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    PathEdit(*form, "Edit_Folder").SetText(c.Folder);
    PathEdit(*form, "Edit_Lame").SetText(c.Encoder);
    QString title, message;
    ModalAnswerer<TDialogMessage> answer([&](TDialogMessage& dialog) {
      title = dialog.windowTitle();
      message = Child<QLabel>(dialog, "Label_Message")->text();
      QTest::keyClick(&dialog, Qt::Key_Return);
    });
    Run(*form, c.Button);
    EXPECT_EQ(answer.Count(), 1);
    EXPECT_EQ(title, "Error");
    EXPECT_TRUE(message.startsWith(c.Message)) << message.toStdString();
    EXPECT_EQ(Log(*form), c.LogCleared ? QStringList{""} : earlier);
    EXPECT_TRUE(Button(*form, "Button_Check").isEnabled());
    EXPECT_FALSE(Button(*form, "Button_Cancel").isEnabled());
  }
}

TEST_F(ConvertorFormTest, WithoutASoundOutputTheWindowAsksBeforeTheRun) {
  MakeTone(FMusic, "good.mp3", 1);
  auto form = Start([] { return false; });
  PathEdit(*form, "Edit_Folder").SetText(FMusic);
  struct Case {
    const char* Answer;
    QStringList Log;
  } cases[] = {
      {"Cancel", {""}},
      {"Continue without a sound device", {"Found no incompatible files!", "", "Total FoundFiles in folder: 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Answer);
    QString message;
    ModalAnswerer<TDialogMessage> answer([&](TDialogMessage& dialog) {
      message = Child<QLabel>(dialog, "Label_Message")->text();
      for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->text() == c.Answer) button->click();
    });
    Run(*form, "Button_Check");
    EXPECT_EQ(answer.Count(), 1);
    EXPECT_TRUE(message.contains("no sound output device")) << message.toStdString();
    EXPECT_EQ(Log(*form), c.Log);
    EXPECT_TRUE(Button(*form, "Button_Check").isEnabled());
  }

  // A run that could not start anyway says why first.
  PathEdit(*form, "Edit_Folder").SetText(FDir.filePath("nowhere"));
  QStringList messages;
  ModalAnswerer<TDialogMessage> answer([&](TDialogMessage& dialog) {
    messages << Child<QLabel>(dialog, "Label_Message")->text();
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  Run(*form, "Button_Check");
  EXPECT_EQ(messages, QStringList{"File folder doesn't exist!\n" + FDir.filePath("nowhere")});
}

TEST_F(ConvertorFormTest, TagWriteFailuresAreLoggedAndGatheredInOneWindowWhileTheRunGoesOn) {
  QList<QByteArray> before;
  for (const char* name : {"1.mp3", "2.mp3", "3.mp3", "4.mp3"})
    before << ReadFile(MakeTone(FMusic, name, 1, {"-b", "96", "--add-id3v2", "--tt", "Title", "--ta", "Artist"}));
  auto form = Start();
  PathEdit(*form, "Edit_Folder").SetText(FMusic);
  Click(Mode(*form, 1));
  TStagedFile::FailWritesAfterForTesting(0);

  // Nothing waits for an answer: the run ends with the error window open.
  ModalAnswerer<TFormSmartException> modal([](TFormSmartException& window) { window.close(); });
  Run(*form, "Button_Convert");
  EXPECT_EQ(modal.Count(), 0);
  ASSERT_TRUE(WaitFor([] { return TFormSmartException::OpenCount() == 1; }));
  QTest::qWait(100);  // no second window comes
  EXPECT_EQ(TFormSmartException::OpenCount(), 1) << "one window, not one a file in the same place";
  TFormSmartException* window = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* shown = qobject_cast<TFormSmartException*>(widget); shown && shown->isVisible()) window = shown;
  ASSERT_NE(window, nullptr);
  const QString message = Child<QLabel>(*window, "Label_Error")->text();
  EXPECT_TRUE(message.contains(InMusic("1.mp3"))) << "the first error: " << message.toStdString();
  EXPECT_TRUE(message.endsWith("3 more errors came after it. Details shows them all, as does the error log."))
      << message.toStdString();
  const QString details = Child<QPlainTextEdit>(*window, "Memo_Details")->toPlainText();
  for (int i = 1; i <= 4; ++i) EXPECT_TRUE(details.contains(InMusic(QStringLiteral("%1.mp3").arg(i)))) << i;
  EXPECT_LT(details.indexOf(InMusic("1.mp3")), details.indexOf(InMusic("4.mp3"))) << "oldest first";

  // Every file was gone through; none of them could be mended, and each still plays as before.
  const QStringList lines = Log(*form);
  EXPECT_EQ(lines.front(), "Incompatible files left: 0. Files that play but could not be repaired: 4");
  for (int i = 1; i <= 4; ++i)
    EXPECT_TRUE(lines.contains(QStringLiteral("%1: \"%2 \" [Can't fix!]").arg(i).arg(InMusic(QStringLiteral("%1.mp3").arg(i)))))
        << lines.join('\n').toStdString();

  const QString log = QString::fromUtf8(ReadFile(ExceptionUtil().LogFileName()));
  EXPECT_EQ(log.count(QString(80, u'=')), 4) << log.toStdString();
  for (int i = 0; i < 4; ++i) {
    const QString song = InMusic(QStringLiteral("%1.mp3").arg(i + 1));
    EXPECT_TRUE(log.contains(song)) << song.toStdString();
    EXPECT_EQ(ReadFile(song), before[i]) << "a failed rewrite leaves the file as it was";
  }
}

// Killing the window or ending the session in the middle of a run: the run stops at once the way
// the command line's does (encoders stopped, their files removed, nothing replaced), the choices
// of the session are kept, and the program asks to end with the shell's status for the signal.
TEST_F(ConvertorFormTest, SigtermOrSighupStopTheRunAtOnceKeepTheSettingsAndQuit) {
  const QString first = MakeTone(FMusic, "1.mp3", 2);
  MakeTone(FMusic, "2.mp3", 2);
  const QByteArray before = ReadFile(first);
  const QString pids = FDir.filePath("pids");
  const QByteArray pidFile = "'" + QFile::encodeName(pids) + "'";
  // Encodes, then waits on a child of its own, as a slow encoder behind a wrapper would.
  const QString slow = MakeScript(FDir.path(), "slow-lame",
                                  "lame --quiet \"$@\"\nsleep 600 &\necho $$ >>" + pidFile + "\necho $! >>" + pidFile +
                                      "\nwait");
  struct Case {
    int Signal;
    int ExitStatus;
  } cases[] = {{SIGTERM, 143}, {SIGHUP, 129}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ExitStatus);
    QFile::remove(pids);
    QFile::remove(FIni);
    auto form = StartReencodingOneByOne(slow);
    Bitrate(*form).SetItemIndexSave(8);  // a choice of this session
    std::optional<int> status;
    QObject::connect(form.get(), &TConvertorForm::QuitReady, [&status](int ExitStatus) { status = ExitStatus; });
    const TStopSignalWatcher watcher(TStopSignalWatcher::TFirstCtrlC::StopsAtOnce, {},
                                     [&form](int Signal) { form->StopAndQuit(128 + Signal); });
    Click(Button(*form, "Button_Convert"));
    const QList<qint64> encoder = testing::WaitForPids(pids, 2);  // the new file is written, the encoder waits
    ASSERT_EQ(encoder.size(), 2);

    ::kill(::getpid(), c.Signal);
    ASSERT_TRUE(WaitFor([&status] { return status.has_value(); }));
    EXPECT_EQ(*status, c.ExitStatus);
    for (const qint64 pid : encoder) EXPECT_FALSE(testing::StillRuns(pid)) << pid;
    EXPECT_EQ(ReadFile(first), before);
    EXPECT_EQ(QDir(FMusic).entryList(QDir::Files), QStringList({"1.mp3", "2.mp3"})) << "no temporary file is left";
    EXPECT_TRUE(QDir(FDir.filePath("xdg-state/tagwright")).entryList({"*.journal"}, QDir::Files).isEmpty());
    const QStringList log = Log(*form);
    EXPECT_TRUE(log.contains("Aborted!")) << log.join('\n').toStdString();
    EXPECT_FALSE(log.join('\n').contains("Done:")) << log.join('\n').toStdString();
    EXPECT_EQ(TIniFile32(FIni).StringRead(kSection, "Combo_Bitrate_ItemIndexSave"), "8") << "saved before quitting";
  }

  // Without a run the window saves its settings and asks to end at once.
  QFile::remove(FIni);
  auto form = Start();
  std::optional<int> status;
  QObject::connect(form.get(), &TConvertorForm::QuitReady, [&status](int ExitStatus) { status = ExitStatus; });
  const TStopSignalWatcher watcher(TStopSignalWatcher::TFirstCtrlC::StopsAtOnce, {},
                                     [&form](int Signal) { form->StopAndQuit(128 + Signal); });
  ::kill(::getpid(), SIGTERM);
  ASSERT_TRUE(WaitFor([&status] { return status.has_value(); }));
  EXPECT_EQ(*status, 143);
  EXPECT_TRUE(QFile::exists(FIni));
}

TEST_F(ConvertorFormTest, TheFolderFieldTakesAHomeFolderAndAMistakeNamesWhatWasLookedAt) {
  const ScopedEnv locales("LOCPATH", QFile::encodeName(testing::FixturePath("locales")));
  MakeTone(FMusic, "good.mp3", 1);
  const QString file = WriteFile(FMusic, "notes.txt", "a file, not a folder");
  const ScopedEnv home("HOME", QFile::encodeName(FDir.path()));
  {
    // A leading ~ is the home folder, as in a shell.
    auto form = Start();
    PathEdit(*form, "Edit_Folder").SetText("~/music");
    Run(*form, "Button_Check");
    EXPECT_EQ(Log(*form).back(), "Total FoundFiles in folder: 1");
  }
  struct Case {
    const char* Locale;
    QString Text;
    QString Message;
  } cases[] = {
      {"C.UTF-8", "", "File folder doesn't exist!\nNo folder is given."},
      {"C.UTF-8", "~/musik", "File folder doesn't exist!\n" + FDir.filePath("musik")},
      {"C.UTF-8", file, "File folder doesn't exist!\n" + file + " is a file, not a folder."},
      {"ru_RU.UTF-8", "", "Каталог файлов не существует\nКаталог не указан."},
      {"ru_RU.UTF-8", file, "Каталог файлов не существует\n" + file + " — файл, а не каталог."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Locale + (" " + c.Text.toStdString()));
    const ScopedEnv locale("LC_ALL", QByteArray(c.Locale));
    auto form = Start();
    PathEdit(*form, "Edit_Folder").SetText(c.Text);
    QString message;
    ModalAnswerer<TDialogMessage> answer([&message](TDialogMessage& dialog) {
      message = Child<QLabel>(dialog, "Label_Message")->text();
      QTest::keyClick(&dialog, Qt::Key_Return);
    });
    Run(*form, "Button_Check");
    EXPECT_EQ(answer.Count(), 1);
    EXPECT_EQ(message, c.Message);
    EXPECT_TRUE(Button(*form, "Button_Check").isEnabled());
  }
}

// A folder dragged from a file manager becomes the folder to work on, wherever on the window it is
// let go; a link to anything else is refused rather than typed into the field it lands on.
TEST_F(ConvertorFormTest, AFolderDroppedOnTheWindowIsTheFolderToWorkOn) {
  const QString other = FDir.filePath("other");
  QDir().mkpath(other);
  const QString song = WriteFile(FMusic, "song.mp3", "not a song");
  auto form = Start();
  TSPPathEdit& folder = PathEdit(*form, "Edit_Folder");
  struct Case {
    const char* What;
    QWidget* Target;
    QStringList Links;
    QString Folder;  // empty: refused
  } cases[] = {
      {"on the folder field", folder.Edit(), {QUrl::fromLocalFile(FMusic).toString()}, FMusic},
      {"on the encoder's field", PathEdit(*form, "Edit_Lame").Edit(), {QUrl::fromLocalFile(other).toString()}, other},
      {"on the window", form.get(), {QUrl::fromLocalFile(FMusic).toString()}, FMusic},
      {"a file", folder.Edit(), {QUrl::fromLocalFile(song).toString()}, {}},
      {"two folders", folder.Edit(), {QUrl::fromLocalFile(FMusic).toString(), QUrl::fromLocalFile(other).toString()}, {}},
      {"not on this machine", folder.Edit(), {"sftp://server" + other}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    folder.SetText("/what/was/typed");
    EXPECT_EQ(DragAndDrop(*c.Target, c.Links), c.Folder.isEmpty() ? Qt::IgnoreAction : Qt::CopyAction)
        << "the folder is named, never moved";
    EXPECT_EQ(folder.Text(), c.Folder.isEmpty() ? "/what/was/typed" : c.Folder);
    EXPECT_EQ(PathEdit(*form, "Edit_Lame").Text(), "lame");
  }

  // The dropped folder is what a run works on.
  DragAndDrop(*form, {QUrl::fromLocalFile(other).toString()});
  Run(*form, "Button_Check");
  EXPECT_EQ(Log(*form).back(), "Total FoundFiles in folder: 0");
}

TEST_F(ConvertorFormTest, WhileARunWorksADroppedFolderIsRefused) {
  MakeTone(FMusic, "1.mp3", 1);
  const QString encoder = MakeScript(FDir.path(), "slow-lame", "sleep 2\nexec lame \"$@\"");
  auto form = StartReencodingOneByOne(encoder);
  QSignalSpy finished(form.get(), &TConvertorForm::RunFinished);
  Click(Button(*form, "Button_Convert"));
  ASSERT_TRUE(WaitFor([&] { return Status(*form) == "Converting: 1.mp3"; }));
  EXPECT_EQ(DragAndDrop(*form, {QUrl::fromLocalFile(FDir.path()).toString()}), Qt::IgnoreAction);
  EXPECT_EQ(PathEdit(*form, "Edit_Folder").Text(), FMusic);
  ASSERT_TRUE(finished.wait(kPatience));
  EXPECT_EQ(DragAndDrop(*form, {QUrl::fromLocalFile(FDir.path()).toString()}), Qt::CopyAction);
}

// Every control of the window's panels, with what it must show whole.
QList<QWidget*> PanelControls(const TConvertorForm& Form) {
  QList<QWidget*> controls;
  for (const char* name : {"Button_Check", "Button_Convert", "Label_Folder", "Check_Recurse", "Label_Lame",
                           "Label_Bitrate", "Check_Backup", "Check_UseTrash", "Label_Jobs", "Spin_Jobs"})
    controls << Child<QWidget>(Form, name);
  for (int mode = 0; mode < 6; ++mode)
    controls << Child<QWidget>(Form, QStringLiteral("Group_Mode_%1").arg(mode).toLatin1().constData());
  for (const char* name : {"Edit_Folder", "Edit_Lame"}) controls << Child<TSPPathEdit>(Form, name)->Button();
  return controls;
}

// The smallest window is what its layout needs in the language it shows: no caption is cut and
// both browse buttons are in reach. (On a screen too small for it, it gives way: see FormStateTest.)
TEST_F(ConvertorFormTest, TheSmallestWindowShowsEveryControlWholeInEitherLanguage) {
  if (!testing::OnScreens({QRect(0, 0, 1600, 1200)})) return;
  const ScopedEnv locales("LOCPATH", QFile::encodeName(testing::FixturePath("locales")));
  QSize english;
  for (const char* locale : {"C.UTF-8", "ru_RU.UTF-8"}) {
    SCOPED_TRACE(locale);
    const ScopedEnv all("LC_ALL", QByteArray(locale));
    auto form = Start();
    form->resize(1, 1);
    ASSERT_TRUE(WaitFor([&form] { return form->size() == form->minimumSize(); }));
    QApplication::processEvents();
    EXPECT_GE(form->width(), Scaled(684, form.get()));
    EXPECT_GE(form->height(), Scaled(461, form.get()));
    const QRect inside = form->rect();
    for (QWidget* control : PanelControls(*form)) {
      const QRect placed(control->mapTo(form.get(), QPoint(0, 0)), control->size());
      EXPECT_TRUE(inside.contains(placed)) << control->objectName().toStdString();
      EXPECT_GE(control->width(), control->minimumSizeHint().width()) << control->objectName().toStdString();
      if (qobject_cast<QAbstractButton*>(control) || qobject_cast<QLabel*>(control)) {
        EXPECT_GE(control->width(), control->sizeHint().width()) << control->objectName().toStdString();
      }
    }
    if (english.isEmpty()) {
      english = form->minimumSize();
    } else {
      EXPECT_GT(form->minimumSize().width(), english.width()) << "the longer Russian captions need more room";
    }
  }
}

// Height the window gains goes to the log: the rows of the choices keep their height.
TEST_F(ConvertorFormTest, ATallerWindowGivesTheLogTheHeight) {
  auto form = Start();
  QApplication::processEvents();
  const auto* memo = Child<QPlainTextEdit>(*form, "Memo");
  const int logHeight = memo->height();
  form->resize(form->width(), form->height() + 300);
  ASSERT_TRUE(WaitFor([&] { return memo->height() != logHeight; }));
  EXPECT_EQ(memo->height(), logHeight + 300);
  for (const char* name : {"Edit_Folder", "Edit_Lame"}) {
    const TSPPathEdit& edit = PathEdit(*form, name);
    EXPECT_EQ(edit.height(), edit.sizeHint().height()) << name;
    EXPECT_EQ(edit.Button()->height(), edit.height()) << name;
  }
}

// The name of the control that has the focus: the path edits' parts by their edit's name and
// their own, a spin box's inner edit by the spin box's.
QString FocusName() {
  const QWidget* focus = QApplication::focusWidget();
  if (!focus) return "(none)";
  if (qobject_cast<const TSPPathEdit*>(focus->parentWidget()))
    return focus->parentWidget()->objectName() + u'.' + focus->objectName();
  if (focus->objectName().startsWith("qt_") && focus->parentWidget()) return focus->parentWidget()->objectName();
  return focus->objectName();
}

TEST_F(ConvertorFormTest, TabFollowsTheLayoutAndEnterPressesTheButtonInFocus) {
  auto form = Start();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  Button(*form, "Button_Check").setFocus();
  QStringList order;
  for (int i = 0; i < 20 && (order.isEmpty() || FocusName() != order.front()); ++i) {
    order << FocusName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  // Abort is left out while it is disabled.
  EXPECT_EQ(order, QStringList({"Button_Check", "Button_Convert", "Memo", "Edit_Folder.Edit", "Edit_Folder.Button",
                                "Check_Recurse", "Group_Mode_0", "Edit_Lame.Edit", "Edit_Lame.Button", "Combo_Bitrate",
                                "Check_Backup", "Check_UseTrash", "Spin_Jobs"}));

  // Enter on a start button starts the run, on a browse button opens its dialog.
  PathEdit(*form, "Edit_Folder").SetText(FMusic);
  QSignalSpy finished(form.get(), &TConvertorForm::RunFinished);
  Button(*form, "Button_Check").setFocus();
  QTest::keyClick(&Button(*form, "Button_Check"), Qt::Key_Return);
  ASSERT_TRUE(finished.wait(kPatience));
  EXPECT_EQ(Log(*form).back(), "Total FoundFiles in folder: 0");
  ModalAnswerer<TDialogSelectFolder> browse([](TDialogSelectFolder& dialog) { dialog.reject(); });
  QToolButton* folderButton = PathEdit(*form, "Edit_Folder").Button();
  folderButton->setFocus();
  QTest::keyClick(folderButton, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(browse.Count(), 1);
}

// Alt and a letter reach each button, and each label's control; the letters are all different.
TEST_F(ConvertorFormTest, EachButtonAndLabelHasALetterOfItsOwnInEitherLanguage) {
  const ScopedEnv locales("LOCPATH", QFile::encodeName(testing::FixturePath("locales")));
  struct Key {
    const char* Control;
    QChar English;
    QChar Russian;
    const char* Reaches;  // the control that gets the focus
  } keys[] = {
      {"Button_Check", u'C', u'П', "Button_Check"},
      {"Button_Convert", u'V', u'З', "Button_Convert"},
      {"Button_Cancel", u'A', u'О', "Button_Cancel"},
      {"Label_Folder", u'F', u'А', "Edit_Folder.Edit"},
      {"Check_Recurse", u'S', u'И', "Check_Recurse"},
      {"Group_Mode", u'M', u'Р', "Group_Mode_0"},
      {"Label_Lame", u'L', u'Ф', "Edit_Lame.Edit"},
      {"Label_Bitrate", u'B', u'Ж', "Combo_Bitrate"},
      {"Check_Backup", u'K', u'С', "Check_Backup"},
      {"Check_UseTrash", u'R', u'К', "Check_UseTrash"},
      {"Label_Jobs", u'O', u'Б', "Spin_Jobs"},
  };
  for (const char* locale : {"C.UTF-8", "ru_RU.UTF-8"}) {
    SCOPED_TRACE(locale);
    const ScopedEnv all("LC_ALL", QByteArray(locale));
    auto form = Start();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QSet<QChar> letters;
    for (const Key& key : keys) {
      SCOPED_TRACE(key.Control);
      QObject* control = form->findChild<QObject*>(QString::fromLatin1(key.Control));
      const QString text = qobject_cast<QGroupBox*>(control) ? control->property("title").toString()
                                                              : control->property("text").toString();
      const QChar letter = form->IsRussianUI() ? key.Russian : key.English;
      ASSERT_EQ(QKeySequence::mnemonic(text), QKeySequence(Qt::ALT | Qt::Key(letter.toUpper().unicode())));
      letters.insert(letter);
      // A start button would start a run: its letter is only looked at.
      if (QByteArray(key.Control).startsWith("Button_")) continue;
      const bool wasChecked = control->property("checked").toBool();
      // As a keyboard of the language types it (QTest::keyClick knows Latin letters only).
      QTest::sendKeyEvent(QTest::Click, form.get(), Qt::Key(letter.toUpper().unicode()), letter, Qt::AltModifier);
      EXPECT_EQ(FocusName(), key.Reaches);
      if (qobject_cast<QCheckBox*>(control)) {
        EXPECT_TRUE(WaitFor([&] { return control->property("checked").toBool() != wasChecked; }))
            << "the check box is clicked";
      }
    }
    EXPECT_EQ(letters.size(), std::size(keys)) << "no two controls share a letter";
  }
}

// The encoder's dialog shows the files named lame first, and any file on asking: a wrapper
// script or an encoder of another name can be picked too.
TEST_F(ConvertorFormTest, TheEncodersDialogOffersAnyFileToo) {
  const ScopedEnv locales("LOCPATH", QFile::encodeName(testing::FixturePath("locales")));
  const QString wrapper = MakeScript(FDir.path(), "lame-wrapper.sh", "exec lame \"$@\"");
  struct Case {
    const char* Locale;
    QStringList Filters;
  } cases[] = {
      {"C.UTF-8", {"lame (lame)", "All files (*)"}},
      {"ru_RU.UTF-8", {"lame (lame)", "Все файлы (*)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Locale);
    const ScopedEnv all("LC_ALL", QByteArray(c.Locale));
    auto form = Start();
    TSPPathEdit& lame = PathEdit(*form, "Edit_Lame");
    lame.SetText(wrapper);
    QStringList filters;
    ModalAnswerer<QFileDialog> choose([&](QFileDialog& dialog) {
      filters = dialog.nameFilters();
      dialog.selectNameFilter(filters.value(1));
      dialog.selectFile(wrapper);
      static_cast<QDialog&>(dialog).accept();
    });
    QTest::mouseClick(lame.Button(), Qt::LeftButton);
    EXPECT_EQ(choose.Count(), 1);
    EXPECT_EQ(filters, c.Filters);
    EXPECT_EQ(lame.Text(), wrapper);
  }
}

// A status too long for the status line is cut in its middle, so that what is done and the file's
// ending both stay in view; the whole of it is the tool tip.
TEST_F(ConvertorFormTest, ALongStatusIsCutInTheMiddleWithTheWholeInItsToolTip) {
  auto form = Start();
  QApplication::processEvents();
  const QSize size = form->size();
  const auto* label = Child<QLabel>(*form, "StatusText");
  const QString whole = "Converting: " + QString(300, u'x') + "-the-end.mp3";
  form->SetStatusText(whole);
  QApplication::processEvents();
  EXPECT_EQ(form->size(), size) << "the window does not grow";
  const QString shown = label->text();
  EXPECT_TRUE(shown.startsWith("Converting: xx")) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith("xx-the-end.mp3")) << shown.toStdString();
  EXPECT_TRUE(shown.contains(u'…')) << shown.toStdString();
  EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
  EXPECT_EQ(label->toolTip(), whole);

  // A wider window shows more of it.
  form->resize(form->width() + 200, form->height());
  EXPECT_TRUE(WaitFor([&] { return label->text().size() > shown.size(); }));
  EXPECT_EQ(label->toolTip(), whole);

  // One that fits is shown whole, as it is, with no tool tip.
  form->SetStatusText("Converting: <b>1.mp3</b>");
  EXPECT_EQ(label->text(), "Converting: <b>1.mp3</b>");
  EXPECT_EQ(label->textFormat(), Qt::PlainText) << "a name is never read as markup";
  EXPECT_TRUE(label->toolTip().isEmpty());
}

// Escape does what Abort does while a run works, and nothing without one.
TEST_F(ConvertorFormTest, EscapeAbortsARunningRun) {
  for (const char* name : {"1.mp3", "2.mp3"}) MakeTone(FMusic, name, 1);
  const QString encoder = MakeScript(FDir.path(), "slow-lame", "sleep 2\nexec lame \"$@\"");
  auto form = StartReencodingOneByOne(encoder);
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  PathEdit(*form, "Edit_Folder").Edit()->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(Log(*form), QStringList{""});

  QSignalSpy finished(form.get(), &TConvertorForm::RunFinished);
  Click(Button(*form, "Button_Convert"));
  ASSERT_TRUE(WaitFor([&] { return Status(*form) == "Converting: 1.mp3"; }));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_EQ(Log(*form).front(), "Aborting! Wait...");
  EXPECT_FALSE(Button(*form, "Button_Cancel").isEnabled());
  ASSERT_TRUE(finished.wait(kPatience));
  EXPECT_EQ(Log(*form).front(), "Conversion aborted after files: 1 of 2. Incompatible files left: 0");
  EXPECT_FALSE(QFile::exists(InMusic("2.mp3.bak")));
}

// A long entry (a deep path, a Russian summary) wraps within the log instead of running off its
// right edge; each entry stays one line of the text.
TEST_F(ConvertorFormTest, LongLogEntriesWrapWithinTheLog) {
  auto form = Start();
  const QString summary = "Конвертация прервана после файлов: 6 из 20. Осталось несовместимых файлов: 0";
  const QString path = "1: \"" + FMusic + QString(40, u'x') + "/" + QString(60, u'y') + ".mp3 \" [Can't fix!]";
  form->AddLog(path);
  form->AddLog(summary);
  QApplication::processEvents();
  const auto* memo = Child<QPlainTextEdit>(*form, "Memo");
  EXPECT_EQ(Log(*form), QStringList({summary, path}));
  EXPECT_EQ(memo->horizontalScrollBar()->maximum(), 0) << "nothing to scroll to the side for";
  EXPECT_GT(memo->document()->findBlockByNumber(1).layout()->lineCount(), 1) << "the path wraps without spaces";
}

}  // namespace
}  // namespace tagwright
