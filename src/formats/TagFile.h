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
#include "support/Language.h"

namespace tagwright {

// How a message names the device a tag class works on, its file when it has one, as the words
// that follow "the ID3v2 tag of" (in Russian "тег ID3v2", which takes them in the genitive).
// Only for a failure: it asks the environment for the user's language.
inline QString DeviceName(const QIODevice& Device) {
  QString file;
  if (const auto* staged = dynamic_cast<const TStagedFile*>(&Device))
    file = staged->FileName();
  else if (const auto* qtFile = dynamic_cast<const QFileDevice*>(&Device))
    file = qtFile->fileName();
  else if (const auto* readOnly = dynamic_cast<const TReadOnlyFile*>(&Device))
    file = readOnly->fileName();
  else
    return UserText(QStringLiteral("потока в памяти"), QStringLiteral("the stream in memory"));
  return UserText(QStringLiteral("файла \"%1\""), QStringLiteral("\"%1\"")).arg(file);
}

// The message of a file that is not there.
inline QString NoSuchFileText(const QString& FileName) {
  return UserText(QStringLiteral("Файл \"%1\" не найден."), QStringLiteral("The file \"%1\" does not exist.")).arg(FileName);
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
    const int why = errno;
    LastError = UserText(QStringLiteral("Не удалось открыть файл \"%1\". %2"), QStringLiteral("Cannot open file \"%1\". %2"))
                    .arg(FileName, SystemReason(why));
    return MP3ERR_FOpenR;
  }
  return Read(file);
}

// Runs Edit(QIODevice&) -> TMP3Error over a staged view of the named file and, when it succeeds,
// commits the edits safely: the file is either wholly edited or left as it was.
template <class TEdit>
TMP3Error EditTagFile(const QString& FileName, TEdit&& Edit, QString& LastError = Mp3LastError()) {
  if (!TFileUtil::NameTaken(FileName)) {
    LastError = NoSuchFileText(FileName);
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
