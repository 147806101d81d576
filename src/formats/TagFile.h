#pragma once

#include <QFile>
#include <QFileDevice>
#include <QIODevice>
#include <QString>

#include <cerrno>

#include "formats/MP3Error.h"
#include "support/StagedFile.h"
#include "support/FileName.h"
#include "support/FileUtil.h"

namespace tagwright {

// How a message names the device a tag class works on: its file, when it has one.
inline QString DeviceName(const QIODevice& Device) {
  if (const auto* staged = dynamic_cast<const TStagedFile*>(&Device)) return '"' + staged->FileName() + '"';
  if (const auto* file = dynamic_cast<const QFileDevice*>(&Device)) return '"' + file->fileName() + '"';
  if (const auto* file = dynamic_cast<const TReadOnlyFile*>(&Device)) return '"' + file->fileName() + '"';
  return QStringLiteral("the stream in memory");
}

// The file operations of the tag classes, shared so that each class writes only its stream
// operations. Every failure leaves its message, naming the file, in LastError: Mp3LastError
// unless the class keeps its own.

// Runs Read(QIODevice&) -> TMP3Error over the named file opened for reading.
template <class TRead>
TMP3Error ReadTagFile(const QString& FileName, TRead&& Read, QString& LastError = Mp3LastError()) {
  TReadOnlyFile file;
  if (!file.Open(FileName)) {
    if (errno == ENOENT) return MP3ERR_NoFile;
    LastError = QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, SystemReason(errno));
    return MP3ERR_FOpenR;
  }
  return Read(file);
}

// Runs Edit(QIODevice&) -> TMP3Error over a staged view of the named file and, when it succeeds,
// commits the edits safely: the file is either wholly edited or left as it was.
template <class TEdit>
TMP3Error EditTagFile(const QString& FileName, TEdit&& Edit, QString& LastError = Mp3LastError()) {
  if (!TFileUtil::NameTaken(FileName)) {
    LastError = QStringLiteral("The file \"%1\" does not exist.").arg(FileName);
    return MP3ERR_NoFile;
  }
  TStagedFile file(FileName);
  if (!file.open(QIODevice::ReadWrite)) {
    LastError = file.ErrorText();
    return MP3ERR_FOpenRW;
  }
  const TMP3Error result = Edit(static_cast<QIODevice&>(file));
  if (result != MP3ERR_None) return result;
  if (!file.Commit()) {
    LastError = file.ErrorText();
    return MP3ERR_SWrite;
  }
  return MP3ERR_None;
}

}  // namespace tagwright
