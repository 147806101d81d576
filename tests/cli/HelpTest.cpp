#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "cli/Help.h"
#include "common/TestSupport.h"

namespace tagwright {
namespace {

// What man would say of a page: groff's warnings (-ww), the page itself not drawn (-z).
QString GroffWarnings(const QString& Page) {
  QProcess groff;
  groff.start("groff", {"-man", "-Tutf8", "-ww", "-z"});
  EXPECT_TRUE(groff.waitForStarted()) << "groff (groff-base) is not installed";
  groff.write(Page.toUtf8());
  groff.closeWriteChannel();
  EXPECT_TRUE(groff.waitForFinished());
  EXPECT_EQ(groff.exitCode(), 0);
  return QString::fromUtf8(groff.readAllStandardError());
}

// The text of one section of a page, from its .SH line to the next; Name as the line writes it.
QString Section(const QString& Page, const QString& Name) {
  const qsizetype start = Page.indexOf(".SH " + Name + "\n");
  if (start < 0) return {};
  const qsizetype end = Page.indexOf("\n.SH ", start + 1);
  return Page.mid(start, end < 0 ? -1 : end - start);
}

// Both pages name the files and variables their program uses, and only those: the command line
// keeps no settings and reads no language files.
TEST(ManPages, NameTheFilesAndTheEnvironmentOfTheirProgram) {
  struct Case {
    const char* Page;
    QString Text;
    QStringList Files;
    QStringList NotFiles;
    QStringList Environment;
  } cases[] = {
      {"tagwright-cli.1", ManPage(),
       {"tagwright\\-error.log", "run\\-*.journal", "undo\\-*.record"},
       {"tagwright.ini", "Common.lng"},
       {"TAGWRIGHT_CODEPAGE", "LC_ALL", "XDG_STATE_HOME", "XDG_DATA_HOME"}},
      {"tagwright.1", WindowManPage(),
       {"$XDG_CONFIG_HOME/tagwright/tagwright.ini", "Common.lng", "tagwright\\-error.log", "run\\-*.journal",
        "undo\\-*.record"},
       {},
       {"TAGWRIGHT_CODEPAGE", "LC_ALL", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Page);
    EXPECT_EQ(GroffWarnings(c.Text), "");
    const QString files = Section(c.Text, "FILES");
    const QString environment = Section(c.Text, "ENVIRONMENT");
    for (const QString& file : c.Files) EXPECT_TRUE(files.contains(file)) << file.toStdString();
    for (const QString& file : c.NotFiles) EXPECT_FALSE(c.Text.contains(file)) << file.toStdString();
    for (const QString& name : c.Environment) EXPECT_TRUE(environment.contains(name)) << name.toStdString();
    EXPECT_TRUE(Section(c.Text, "\"SEE ALSO\"").contains("lame"));
  }
  EXPECT_TRUE(WindowManPage().startsWith(".TH TAGWRIGHT 1 "));
  EXPECT_TRUE(Section(WindowManPage(), "\"SEE ALSO\"").contains("tagwright\\-cli"));
}

}  // namespace
}  // namespace tagwright
