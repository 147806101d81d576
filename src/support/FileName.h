#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringList>

namespace tagwright {

// A Linux file name is a string of bytes that need not be UTF-8, and a music library copied from
// an old system is full of such names. Inside the program a path is a QString in which each byte
// that is not part of a valid UTF-8 sequence stands as the lone surrogate U+DC80 + byte (the
// "surrogateescape" of Python), so that every name survives the trip to a QString and back
// unchanged. Qt's own file classes cannot be given such a name: they would replace the bytes.

// The bytes as a path inside the program; EncodeFileName gives exactly these bytes back.
QString DecodeFileName(QByteArrayView Bytes);
// The bytes the system knows the path by.
QByteArray EncodeFileName(const QString& Path);
// Whether the path holds bytes that are not UTF-8.
bool HasEscapedBytes(const QString& Path);
// A text that may hold paths, as a person reads it: each byte that is not UTF-8, and each control
// character (U+0000..U+001F and DEL) but the line break, written as \xNN. A name can then neither
// bring bytes a terminal cannot show nor drive the terminal (an escape sequence that turns it red).
// Only for showing: the program itself keeps the name as it is.
QString DisplayFileName(const QString& Path);
// The same for a text that has to stay one line (a log line, a status text, a name on its own): a
// line break, which only a name can have brought into it, is written as \x0A as well.
QString DisplayLine(const QString& Text);

// The name of a file that belongs beside Path (a temporary file, a backup): Path's folder, then
// Prefix, Path's own name, ".N" when Number is not 0, and Suffix (".tmp", ".bak"). A name longer
// than the system takes for one name is shortened from the end of Path's own name, so that a file
// with a long name can still be replaced and its original kept.
QByteArray NameBeside(const QByteArray& Path, int Number, QByteArrayView Suffix, QByteArrayView Prefix = {});
QString NameBeside(const QString& Path, int Number, QByteArrayView Suffix);

// The command-line arguments after the program's name, decoded as file names are: an argument
// naming a file has to reach the system as the bytes it was given as.
QStringList DecodeArguments(int Argc, const char* const* Argv);

// A QFile opened by the bytes of its name, which it keeps for the messages that name the file.
class TFile final : public QFile {
public:
  // For reading (ReadOnly) or for changing what exists (ReadWrite; never created). False with
  // errno set when the system refuses; see SystemReason.
  bool Open(const QString& Path, OpenMode Mode);
  QString fileName() const override { return FPath; }

private:
  QString FPath;
};

// A file opened by the bytes of its name for reading only. Readers ask for the size before each
// block and seek between blocks; here the size is taken once, at opening, a seek only moves the
// position and a read is one pread, where a QFile makes three system calls of each such read.
// A file that another program shortens meanwhile reads as far as it still goes.
class TReadOnlyFile final : public QIODevice {
public:
  TReadOnlyFile() = default;
  ~TReadOnlyFile() override;
  TReadOnlyFile(const TReadOnlyFile&) = delete;
  TReadOnlyFile& operator=(const TReadOnlyFile&) = delete;

  // False with errno set when the system refuses, EISDIR for a folder; see SystemReason.
  bool Open(const QString& Path);
  void close() override;
  bool isSequential() const override { return false; }
  qint64 size() const override { return FSize; }
  QString fileName() const { return FPath; }

protected:
  qint64 readData(char* Data, qint64 MaxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

private:
  int FFd = -1;
  qint64 FSize = 0;
  QString FPath;
};

// The system's text for an errno value, in the user's language.
QString SystemReason(int Error);

}  // namespace tagwright
