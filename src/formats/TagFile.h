#pragma once

#include <QFile>
#include <cerrno>
#include <QString>

#include "formats/MP3Error.h"
#include "support/StagedFile.h"
#include "support/FileName.h"
#include "support/FileUtil.h"

namespace tagwright {

// The file operations of the tag classes, shared so that each class writes only its stream
// operations. Every failure leaves its message, naming the file, in Mp3LastError.

// Runs Read(QIODevice&) -> TMP3Error over the named file opened for reading.
template <class TRead>
TMP3Error ReadTagFile(const QString& FileName, TRead&& Read) {
  TFile file;
  if (!file.Open(FileName, QIODevice::ReadOnly)) {
    if (errno == ENOENT) return MP3ERR_NoFile;
    Mp3LastError() = QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, SystemReason(errno));
    return MP3ERR_FOpenR;
  }
  return Read(file);
}

// Runs Edit(QIODevice&) -> TMP3Error over a staged view of the named file and, when it succeeds,
// commits the edits safely: the file is either wholly edited or left as it was.
template <class TEdit>
TMP3Error EditTagFile(const QString& FileName, TEdit&& Edit) {
  if (!TFileUtil::NameTaken(FileName)) {
    Mp3LastError() = QStringLiteral("The file \"%1\" does not exist.").arg(FileName);
    return MP3ERR_NoFile;
  }
  TStagedFile file(FileName);
  if (!file.open(QIODevice::ReadWrite)) {
    Mp3LastError() = file.ErrorText();
    return MP3ERR_FOpenRW;
  }
  const TMP3Error result = Edit(static_cast<QIODevice&>(file));
  if (result != MP3ERR_None) return result;
  if (!file.Commit()) {
    Mp3LastError() = file.ErrorText();
    return MP3ERR_SWrite;
  }
  return MP3ERR_None;
}

}  // namespace tagwright
