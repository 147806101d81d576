#include <gtest/gtest.h>

#include <QFile>

#include "common/TestSupport.h"
#include "support/Language.h"

namespace tagwright {
namespace {

using testing::ScopedEnv;

// Every test starts from no locale variable at all, whatever the caller's environment holds, and
// finds the locales the fixtures compiled; each variable gets its old value back afterwards.
class LanguageTest : public ::testing::Test {
protected:
  ScopedEnv FLocPath{"LOCPATH", QFile::encodeName(testing::FixturePath("locales"))};
  ScopedEnv FAll{"LC_ALL", std::nullopt};
  ScopedEnv FMessages{"LC_MESSAGES", std::nullopt};
  ScopedEnv FLang{"LANG", std::nullopt};
};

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
    EXPECT_EQ(detector.IsValid(), *c.ext3 != 0) << c.locale;
    const ScopedEnv all("LC_ALL", QByteArray(c.locale));
    EXPECT_EQ(TLangText::ForUser().IsRussianUI(), c.russian) << c.locale;
  }
}

TEST_F(LanguageTest, UserLocaleFollowsTheMessagesPrecedence) {
  EXPECT_EQ(TLanguageDetector::UserLocaleName(), QStringLiteral("C"));
  const ScopedEnv lang("LANG", QByteArray("en_US.UTF-8"));
  EXPECT_EQ(TLanguageDetector::UserLocaleName(), QStringLiteral("en_US.UTF-8"));
  {
    const ScopedEnv messages("LC_MESSAGES", QByteArray("ru_RU.UTF-8"));
    EXPECT_EQ(TLanguageDetector::UserLocaleName(), QStringLiteral("ru_RU.UTF-8"));
    const ScopedEnv all("LC_ALL", QByteArray("en_US.UTF-8"));
    EXPECT_EQ(TLanguageDetector::UserLocaleName(), QStringLiteral("en_US.UTF-8"));
  }
  {
    // An empty variable counts as unset, as it does for glibc.
    const ScopedEnv all("LC_ALL", QByteArray(""));
    const ScopedEnv messages("LC_MESSAGES", QByteArray(""));
    EXPECT_EQ(TLanguageDetector::UserLocaleName(), QStringLiteral("en_US.UTF-8"));
  }
}

TEST(TranslationLookup, ReturnsTheKeyItself) {
  EXPECT_EQ(GetVar("Error.NoSoundDevices"), "Error.NoSoundDevices");
}

}  // namespace
}  // namespace tagwright
