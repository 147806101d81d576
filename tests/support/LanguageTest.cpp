/*
 * Checks three things. The first is how a locale name turns into a country extension and a choice
 * of Russian interface. The second is which environment variable names the user's locale. The
 * third is how message keys and form captions are looked up, formatted and loaded from `.lng`
 * files. Tests that read the environment use the fixture, so each starts with `LC_ALL`,
 * `LC_MESSAGES` and `LANG` unset. Each case then sets variables through nested `ScopedEnv`
 * objects, which put the old values back in reverse order as their scopes close.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "common/TestSupport.h"
#include "support/Language.h"

namespace tagwright {
namespace {

using testing::ScopedEnv;

// Every test starts from no locale variable at all, whatever the caller's environment holds, and
// finds the locales the fixtures compiled; each variable gets its old value back afterwards.
class LanguageTest : public ::testing::Test {
protected:
  // `LOCPATH` makes glibc look for compiled locales in the fixture folder, so names such as
  // `tt_RU` can resolve on a machine that lacks them.
  ScopedEnv FLocPath{"LOCPATH", QFile::encodeName(testing::FixturePath("locales"))};
  ScopedEnv FAll{"LC_ALL", std::nullopt};
  ScopedEnv FMessages{"LC_MESSAGES", std::nullopt};
  ScopedEnv FLang{"LANG", std::nullopt};
};

// The extension comes from the country part of the name, not the language. `ru_UA` gives `UKR` and
// no Russian interface, while `tt_RU` gives `RUS`. `C` and an unknown name give an empty
// extension.
TEST_F(LanguageTest, RussianInterfaceExactlyWhenTheCountryIsRussia) {
  struct Case {
    const char* locale;
    const char* ext3;
    bool russian;
  } cases[] = {
      {"ru_RU.UTF-8", "RUS", true},
      {"tt_RU.UTF-8", "RUS", true},   // Tatar, in Russia
      {"ru_UA.UTF-8", "UKR", false},  // Russian, outside Russia
      {"en_US.UTF-8", "USA", false},
      {"C", "", false},
      {"xx_NOWHERE", "", false},
  };
  for (const Case& c : cases) {
    const TLanguageDetector detector{QString::fromLatin1(c.locale)};
    EXPECT_EQ(detector.LanguageExt3(), QString::fromLatin1(c.ext3)) << c.locale;
    // A detector is valid exactly when its extension is non-empty; `*c.ext3 != 0` tests the first
    // character of the expected extension.
    EXPECT_EQ(detector.IsValid(), *c.ext3 != 0) << c.locale;
    // `LC_ALL` is set only after the detector checks, and it is restored at the end of each pass,
    // so `ForUser` sees just this case's locale.
    const ScopedEnv all("LC_ALL", QByteArray(c.locale));
    EXPECT_EQ(TLangText::ForUser().IsRussianUI(), c.russian) << c.locale;
  }
}

// Precedence is `LC_ALL`, then `LC_MESSAGES`, then `LANG`, and `C` when none is set.
TEST_F(LanguageTest, UserLocaleFollowsTheMessagesPrecedence) {
  EXPECT_EQ(TLanguageDetector::UserLocaleName(), QStringLiteral("C"));
  const ScopedEnv lang("LANG", QByteArray("en_US.UTF-8"));
  EXPECT_EQ(TLanguageDetector::UserLocaleName(), QStringLiteral("en_US.UTF-8"));
  {
    const ScopedEnv messages("LC_MESSAGES", QByteArray("ru_RU.UTF-8"));
    EXPECT_EQ(TLanguageDetector::UserLocaleName(), QStringLiteral("ru_RU.UTF-8"));
    // Declared after `messages`, so it is destroyed first and each variable gets back the value it
    // had before.
    const ScopedEnv all("LC_ALL", QByteArray("en_US.UTF-8"));
    EXPECT_EQ(TLanguageDetector::UserLocaleName(), QStringLiteral("en_US.UTF-8"));
  }
  {
    // An empty variable counts as unset, as it does for glibc.
    const ScopedEnv all("LC_ALL", QByteArray(""));
    const ScopedEnv messages("LC_MESSAGES", QByteArray(""));
    // With both higher variables empty, the lookup falls through to `LANG`.
    EXPECT_EQ(TLanguageDetector::UserLocaleName(), QStringLiteral("en_US.UTF-8"));
  }
}

// Every key the program looks up has a text in both languages, chosen as the run's texts are.
TEST_F(LanguageTest, TranslationLookupGivesTheTextInTheUsersLanguage) {
  // `Channel_JointStereo` has the same text in both languages. An unknown key comes back as the
  // key itself, whatever the language.
  const struct {
    const char* Key;
    const char* English;
    const char* Russian;
  } cases[] = {
      {"Channel_JointStereo", "Joint Stereo", "Joint Stereo"},
      {"Channel_Mono", "Mono", "Моно"},
      {"Error.NoSoundDevices", "There is no sound output device", "Нет устройства вывода звука"},
      {"error.zerofilesize", "The file is empty (0 bytes)", "Файл пуст (0 байт)"},  // case does not matter
      {"No.Such.Key", "No.Such.Key", "No.Such.Key"},
  };
  for (const auto& c : cases) {
    {
      // The inner scope restores `LC_ALL` before the Russian value is set, so the two settings
      // never nest.
      const ScopedEnv all("LC_ALL", QByteArray("en_US.UTF-8"));
      EXPECT_EQ(GetVar(c.Key), QString::fromUtf8(c.English));
    }
    const ScopedEnv all("LC_ALL", QByteArray("ru_RU.UTF-8"));
    EXPECT_EQ(GetVar(c.Key), QString::fromUtf8(c.Russian));
  }
}

// No key that the program's sources look up goes without a text.
TEST(TranslationLookup, EveryKeyInTheSourcesHasAText) {
  const QDir sources(QStringLiteral(TAGWRIGHT_TEST_SOURCE "/../src"));
  // A lookup names its key where it is made, or in a table of channel captions.
  const QRegularExpression lookup(QStringLiteral(R"re(GetVar\(QStringLiteral\("([^"]+)"\)|"(Channel_\w+)")re"));
  int keys = 0;
  QDirIterator files(sources.path(), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString file = files.next();
    for (const QRegularExpressionMatch& match : lookup.globalMatch(QString::fromUtf8(testing::ReadFile(file)))) {
      ++keys;
      // Only one group takes part in a match and the other captures an empty string. So
      // `"Channel_Mono"` yields `"" + "Channel_Mono"`.
      const QString key = match.captured(1) + match.captured(2);
      EXPECT_TRUE(HasKeyText(key)) << key.toStdString() << " in " << file.toStdString();
    }
  }
  // A floor on the count keeps the test from passing with no checks if the pattern stops matching
  // the sources.
  EXPECT_GE(keys, 8) << "the search no longer finds the lookups";
}

TEST(TranslationLookup, TextsAndPatterns) {
  // The trailing `100%` has no digit after it, so every case below must leave it untouched.
  SetVar("Test.Greeting", "Hello, %1! You have %2 files. 100%");
  EXPECT_EQ(GetVar("test.GREETING"), "Hello, %1! You have %2 files. 100%") << "keys ignore letter case";
  struct Case {
    const char* Key;
    QStringList Arguments;
    const char* Expected;
  } cases[] = {
      {"Test.Greeting", {"Ann", "3"}, "Hello, Ann! You have 3 files. 100%"},
      {"Test.Greeting", {"%2", "3"}, "Hello, %2! You have 3 files. 100%"},  // one pass only
      {"Test.Greeting", {"Ann"}, "Hello, Ann! You have %2 files. 100%"},
      {"No.Such.Key", {"x"}, "No.Such.Key"},
  };
  // Substitution is one pass. An argument `"%2"` put in for `%1` is not replaced again, a missing
  // argument leaves its placeholder, and an unknown key returns the key with its arguments
  // ignored.
  for (const Case& c : cases) EXPECT_EQ(GetVarFormat(c.Key, c.Arguments), c.Expected) << c.Key;
}

TEST(LanguageFiles, LaterFilesWinAndMessagesReachTheLookup) {
  QTemporaryDir folder;
  SetLanguageFolder(folder.path());
  testing::WriteFile(folder.path(), "CommonENG.lng",
                     "[Dialog.SelectFolder]\nButton_Ok.Caption=OK\nButton_Cancel.Caption=Cancel\n"
                     "Check_DoubleClick.Caption=Choose with a double click\n"
                     "[Messages]\nTest.Only=common\n");
  testing::WriteFile(folder.path(), "ENG.lng",
                     "[Dialog.SelectFolder]\nButton_Cancel.Caption=Close\nLabel_Title.Caption=Line one ## line two\n"
                     "Button_Ok.Caption=\n[Messages]\nTest.Only=language file\n");
  testing::WriteFile(folder.path(), "Other.lng", "[Dialog.SelectFolder]\nButton_Ok.Caption=never read\n");
  // `CommonENG.lng` is read before `ENG.lng`, and `Other.lng` is not read at all. Entries keep
  // file order, so a repeated path appears twice, not replaced. An empty value such as
  // `Button_Ok.Caption=` is dropped, and ` ## ` becomes a line break.
  const QList<TFormText> texts = LoadFormTexts("Dialog.SelectFolder");
  QStringList pairs;
  for (const TFormText& text : texts) pairs << text.Path + '=' + text.Value;
  EXPECT_EQ(pairs, QStringList({"Button_Ok.Caption=OK", "Button_Cancel.Caption=Cancel",
                                "Check_DoubleClick.Caption=Choose with a double click", "Button_Cancel.Caption=Close",
                                "Label_Title.Caption=Line one\nline two"}));
  // For messages the later file wins, so `ENG.lng` overrides `CommonENG.lng`.
  EXPECT_EQ(GetVar("Test.Only"), "language file");
  // A section found in no file gives an empty list.
  EXPECT_TRUE(LoadFormTexts("Common.Exception").isEmpty());
  // The folder is reset before the temporary folder is deleted at the end of the scope, so later
  // lookups do not read from a folder that is gone.
  SetLanguageFolder({});
}

}  // namespace
}  // namespace tagwright
