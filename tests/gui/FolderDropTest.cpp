/*
 * Tests DraggedFolder, which reads drop data and returns a folder path only when the data holds
 * exactly one file link to an existing folder on this machine. A host part is accepted when it is
 * empty, localhost or this machine's name. Any other drop gives an empty string. Links builds drop
 * data the way a file manager hands it over.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QMimeData>
#include <QSysInfo>
#include <QUrl>

#include "gui/FolderDrop.h"
#include "gui/GuiTestSupport.h"
#include "support/FileName.h"

namespace tagwright {
namespace {

using testing::WriteFile;

// What a file manager hands over: the links, and the same as text.
std::unique_ptr<QMimeData> Links(const QList<QByteArray>& Urls) {
  auto data = std::make_unique<QMimeData>();
  QList<QUrl> urls;
  for (const QByteArray& url : Urls) urls << QUrl::fromEncoded(url);
  data->setUrls(urls);
  // The same links are joined by newlines as the plain text.
  data->setText(QString::fromLatin1(Urls.join('\n')));
  return data;
}

TEST(DraggedFolder, OnlyOneFolderOfThisMachineIsTaken) {
  QTemporaryDir dir;
  // The path is kept as raw bytes so that names which are not valid UTF-8 can be built from it.
  const QByteArray root = QFile::encodeName(dir.path());
  ASSERT_EQ(::mkdir(root + "/music", 0700), 0);
  // A name that is not UTF-8 is taken as its bytes.
  ASSERT_EQ(::mkdir(root + "/caf\xE9", 0700), 0);
  WriteFile(dir.path(), "song.mp3", "not a folder");
  const QByteArray music = "file://" + root + "/music";
  struct Case {
    const char* What;
    QList<QByteArray> Urls;
    QString Folder;
  } cases[] = {
      {"a folder", {music}, dir.path() + "/music"},
      {"with a slash after it", {music + "/"}, dir.path() + "/music"},
      {"named by this machine", {"file://localhost" + root + "/music"}, dir.path() + "/music"},
      {"of this machine's name",
       {"file://" + QSysInfo::machineHostName().toUtf8() + root + "/music"},
       dir.path() + "/music"},
      {"not UTF-8", {"file://" + root + "/caf%E9"}, DecodeFileName(root + "/caf\xE9")},
      {"a file", {"file://" + root + "/song.mp3"}, {}},
      {"gone", {"file://" + root + "/nowhere"}, {}},
      {"two folders", {music, "file://" + root + "/caf%E9"}, {}},
      {"of another machine", {"file://elsewhere" + root + "/music"}, {}},
      {"on the web", {"https://example.org" + root + "/music"}, {}},
      {"on a share", {"smb://server/music"}, {}},
  };
  // Fresh drop data is built for each case, and an empty expected folder means the drop is
  // refused.
  for (const Case& c : cases) EXPECT_EQ(DraggedFolder(*Links(c.Urls)), c.Folder) << c.What;
  // Text alone is refused, even when it names an existing folder.
  QMimeData text;
  text.setText(dir.path() + "/music");
  EXPECT_EQ(DraggedFolder(text), QString()) << "text alone";
}

}  // namespace
}  // namespace tagwright
