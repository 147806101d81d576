#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "formats/OggPage.h"

// What tools we did not write say about an Ogg Vorbis file, and the parts of it a comment
// rewrite must leave alone.
namespace tagwright::testing {

// The comment items as vorbiscomment lists them, one "name=value" a line.
inline QStringList VorbiscommentList(const QString& File) {
  return QString::fromUtf8(RunTool(QStringLiteral("vorbiscomment"), {QStringLiteral("-l"), File}))
      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The audio as oggdec decodes it, raw.
inline QByteArray OggDecoded(const QString& File) {
  return RunTool(QStringLiteral("oggdec"), {QStringLiteral("-Q"), QStringLiteral("-R"), QStringLiteral("-o"), QStringLiteral("-"), File});
}

// Where the Ogg stream starts (after an ID3v2 tag, say).
inline qsizetype OggStreamStart(const QByteArray& File) { return File.indexOf("OggS"); }

// The header of the stream's second page, where the comment is.
inline TOggHeader OggSecondPage(const QByteArray& File) {
  const TByteView view(File);
  const qsizetype start = OggStreamStart(File);
  const auto first = ParseOggHeader(view, start);
  const auto second = first ? ParseOggHeader(view, start + first->PageSize()) : std::nullopt;
  EXPECT_TRUE(second) << "no second Ogg page";
  return second ? *second : TOggHeader{};
}

// The bytes after the second page: every page a comment rewrite must leave as it was.
inline QByteArray OggAfterSecondPage(const QByteArray& File) {
  const TByteView view(File);
  const qsizetype start = OggStreamStart(File);
  const auto first = ParseOggHeader(view, start);
  return first ? File.mid(start + first->PageSize() + OggSecondPage(File).PageSize()) : QByteArray();
}

// ogginfo, which checks every page's checksum and the headers, finds nothing to warn about in the
// stream (an ID3v2 tag before it, which it would call a hole, is left out).
inline void ExpectOgginfoClean(const QString& Folder, const QByteArray& File) {
  const QString stream = WriteFile(Folder, QStringLiteral("stream-only.ogg"), File.mid(OggStreamStart(File)));
  const QString report = QString::fromUtf8(RunTool(QStringLiteral("ogginfo"), {stream}));
  EXPECT_FALSE(report.contains(QLatin1String("WARNING")) || report.contains(QLatin1String("ERROR"))) << report.toStdString();
  QFile::remove(stream);
}

}  // namespace tagwright::testing
