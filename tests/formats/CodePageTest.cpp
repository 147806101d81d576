/*
 * Checks how the code-page layer maps a locale name to a Windows code page, how the system code
 * page follows the character locale and the TAGWRIGHT_CODEPAGE override, and that text converts
 * both ways in single-byte and multi-byte pages. ScopedEnv sets each variable for one scope and
 * restores it afterward, so the tests leave the process environment as they found it.
 */
#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "formats/CodePage.h"

namespace tagwright {
namespace {

using testing::ScopedEnv;

// Languages absent from the table, "C", "POSIX" and the empty name all fall back to 1252.
TEST(CodePageTest, LocaleLanguageChoosesTheWindowsCodePage) {
  const struct {
    const char* Locale;
    quint32 CodePage;
  } cases[] = {
      {"ru_RU.UTF-8", 1251}, {"uk_UA.UTF-8", 1251}, {"pl_PL", 1250},     {"el_GR.UTF-8", 1253},
      {"tr_TR", 1254},       {"he_IL", 1255},       {"ar_EG", 1256},     {"lv_LV", 1257},
      {"vi_VN", 1258},       {"th_TH", 874},        {"ja_JP.UTF-8", 932}, {"zh_CN.GB18030", 936},
      {"zh_TW.UTF-8", 950},  {"zh_HK", 950},        {"zh_SG", 936},      {"ko_KR.EUC-KR", 949},
      {"sr_RS@latin", 1251}, {"en_US.UTF-8", 1252}, {"de_DE", 1252},     {"C", 1252},
      {"POSIX", 1252},       {"", 1252},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CodePageForLocale(QString::fromLatin1(c.Locale)), c.CodePage) << c.Locale;
}

TEST(CodePageTest, SystemCodePageFollowsTheCharacterLocaleAndTheOverride) {
  // LC_ALL is removed so that LC_CTYPE decides; the expected 1251 comes from its ru_RU and not
  // from LANG's en_US.
  ScopedEnv all("LC_ALL", std::nullopt);
  ScopedEnv ctype("LC_CTYPE", QByteArray("ru_RU.UTF-8"));
  ScopedEnv lang("LANG", QByteArray("en_US.UTF-8"));
  {
    // Each block restores the override on leaving, so the next block starts without it.
    ScopedEnv forced("TAGWRIGHT_CODEPAGE", std::nullopt);
    EXPECT_EQ(SystemCodePage(), 1251u);
  }
  {
    ScopedEnv forced("TAGWRIGHT_CODEPAGE", QByteArray("1250"));
    EXPECT_EQ(SystemCodePage(), 1250u);
  }
  {
    // A number that names no code page this system knows is ignored, not obeyed into garbage.
    ScopedEnv forced("TAGWRIGHT_CODEPAGE", QByteArray("12345"));
    EXPECT_EQ(SystemCodePage(), 1251u);
  }
}

TEST(CodePageTest, SingleByteConversionsRoundTripAndMarkMissingCharacters) {
  const QString russian = QStringLiteral("Привет, мир");
  const QByteArray cp1251 = EncodeCodePage(russian, 1251);
  EXPECT_EQ(cp1251, QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0"));
  EXPECT_EQ(DecodeCodePage(cp1251, 1251), russian);
  // What 1252 lacks becomes "?", one for each character, a pair of surrogates included.
  EXPECT_EQ(EncodeCodePage(QStringLiteral("Grüße Мир \U0001F600"), 1252), QByteArray("Gr\xfc\xdf" "e ??? ?"));
  // Decoding in 1252 gives one character per byte here.
  EXPECT_EQ(DecodeCodePage(QByteArray("\x80\xe9"), 1252), QStringLiteral("€é"));
}

TEST(CodePageTest, MultiByteConversionsKeepWholeCharacters) {
  const QString japanese = QStringLiteral("日本語 text");
  const QByteArray sjis = EncodeCodePage(japanese, 932);
  EXPECT_EQ(sjis, QByteArray("\x93\xfa\x96\x7b\x8c\xea text"));
  EXPECT_EQ(DecodeCodePage(sjis, 932), japanese);
  // Only the last byte is checked: the emoji, which 936 lacks, becomes one "?".
  EXPECT_EQ(EncodeCodePage(QStringLiteral("日ж\U0001F600"), 936).right(1), QByteArray("?"));
}

TEST(CodePageTest, UnknownCodePageFallsBackToTheSystemOne) {
  // The override makes the system code page 1251 whatever the machine's locale is.
  ScopedEnv forced("TAGWRIGHT_CODEPAGE", QByteArray("1251"));
  EXPECT_FALSE(CodePageSupported(12345));
  // 0 is accepted and stands for the system code page, not for any page of its own.
  EXPECT_TRUE(CodePageSupported(0));
  EXPECT_FALSE(TryDecodeCodePage("\xcf", 12345).has_value());
  // Without the Try, an unsupported page falls back to the system's 1251 instead of failing.
  EXPECT_EQ(DecodeCodePage("\xcf", 12345), QStringLiteral("П"));
  EXPECT_EQ(TryDecodeCodePage("\xcf", 0), QStringLiteral("П"));
  EXPECT_EQ(EncodeCodePage(QStringLiteral("П"), 0), QByteArray("\xcf"));
}

}  // namespace
}  // namespace tagwright
