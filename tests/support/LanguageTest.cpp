#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "support/Language.h"

namespace tagwright {
namespace {

class LanguageTest : public ::testing::Test {
protected:
  void SetUp() override { qputenv("LOCPATH", testing::FixturePath("locales").toLocal8Bit()); }
  void TearDown() override {
    qunsetenv("LOCPATH");
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
  }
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
    qputenv("LC_ALL", c.locale);
    EXPECT_EQ(TLangText::ForUser().IsRussianUI(), c.russian) << c.locale;
  }
}

TEST_F(LanguageTest, UserLocaleFollowsTheMessagesPrecedence) {
  qputenv("LC_MESSAGES", "ru_RU.UTF-8");
  qputenv("LANG", "en_US.UTF-8");
  EXPECT_EQ(TLanguageDetector::UserLocaleName(), "ru_RU.UTF-8");
  qputenv("LC_ALL", "en_US.UTF-8");
  EXPECT_EQ(TLanguageDetector::UserLocaleName(), "en_US.UTF-8");
  qunsetenv("LC_ALL");
  qunsetenv("LC_MESSAGES");
  EXPECT_EQ(TLanguageDetector::UserLocaleName(), "en_US.UTF-8");
}

TEST(TranslationLookup, ReturnsTheKeyItself) {
  EXPECT_EQ(GetVar("Error.NoSoundDevices"), "Error.NoSoundDevices");
}

}  // namespace
}  // namespace tagwright
