#include "support/FileName.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace tagwright {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // U+DC80..U+DCFF stand for the bytes 0x80..0xFF

// Whether Path[At] stands for a byte: a low surrogate of the range that no high surrogate pairs
// with (the second half of a character beyond U+FFFF may fall into the same range).
bool IsEscape(const QString& Path, qsizetype At) {
  const char16_t c = Path[At].unicode();
  return c >= 0xDC80 && c <= 0xDCFF && (At == 0 || !Path[At - 1].isHighSurrogate());
}

// The length of the valid UTF-8 sequence at Data (Size bytes left) and its code point, or 0.
// Overlong forms, surrogates and code points past U+10FFFF are not valid: their bytes are kept
// as escapes, which is what makes decoding and encoding exact inverses.
int DecodeSequence(const unsigned char* Data, qsizetype Size, char32_t& CodePoint) {
  //   0xxxxxxx                              1 byte
  //   110xxxxx 10xxxxxx                     2 bytes, U+0080..U+07FF
  //   1110xxxx 10xxxxxx 10xxxxxx            3 bytes, U+0800..U+FFFF but not U+D800..U+DFFF
  //   11110xxx 10xxxxxx 10xxxxxx 10xxxxxx   4 bytes, U+10000..U+10FFFF
  const unsigned char lead = Data[0];
  int length = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    CodePoint = lead;
    return 1;
  }
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    minimum = 0x80;
    CodePoint = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    minimum = 0x800;
    CodePoint = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    minimum = 0x10000;
    CodePoint = lead & 0x07;
  } else {
    return 0;
  }
  if (Size < length) return 0;
  for (int i = 1; i < length; ++i) {
    if ((Data[i] & 0xC0) != 0x80) return 0;
    CodePoint = (CodePoint << 6) | (Data[i] & 0x3F);
  }
  if (CodePoint < minimum || CodePoint > 0x10FFFF || (CodePoint >= 0xD800 && CodePoint <= 0xDFFF)) return 0;
  return length;
}

// Whether a person is shown the character at Text[At] as the bytes that stand for it: a byte kept
// as an escape, or a control character. Besides C0 and DEL, the C1 controls U+0080..U+009F count:
// terminals take U+009B as the start of an escape sequence as they take ESC [.
bool ShownAsBytes(const QString& Text, qsizetype At, bool KeepLineBreaks) {
  const char16_t c = Text[At].unicode();
  if (c == u'\n') return !KeepLineBreaks;
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || IsEscape(Text, At);
}

void AppendBytes(QString& Shown, QByteArrayView Bytes) {
  for (const char byte : Bytes)
    Shown += QStringLiteral("\\x") + QString::number(uchar(byte), 16).toUpper().rightJustified(2, u'0');
}

QString Displayed(const QString& Text, bool KeepLineBreaks) {
  qsizetype i = 0;
  while (i < Text.size() && !ShownAsBytes(Text, i, KeepLineBreaks)) ++i;
  if (i == Text.size()) return Text;
  QString shown = Text.left(i);
  shown.reserve(Text.size() + 16);
  for (; i < Text.size(); ++i) {
    if (ShownAsBytes(Text, i, KeepLineBreaks))
      AppendBytes(shown, EncodeFileName(Text.mid(i, 1)));
    else
      shown += Text[i];
  }
  return shown;
}

}  // namespace

QString DecodeFileName(QByteArrayView Bytes) {
  QString path;
  path.reserve(Bytes.size());
  const auto* data = reinterpret_cast<const unsigned char*>(Bytes.data());
  const qsizetype size = Bytes.size();
  for (qsizetype i = 0; i < size;) {
    char32_t c = 0;
    const int length = DecodeSequence(data + i, size - i, c);
    if (length == 0) {
      path += QChar(char16_t(kEscapeBase + data[i]));
      ++i;
      continue;
    }
    if (QChar::requiresSurrogates(c)) {
      path += QChar(QChar::highSurrogate(c));
      path += QChar(QChar::lowSurrogate(c));
    } else {
      path += QChar(char16_t(c));
    }
    i += length;
  }
  return path;
}

bool HasEscapedBytes(const QString& Path) {
  for (qsizetype i = 0; i < Path.size(); ++i)
    if (IsEscape(Path, i)) return true;
  return false;
}

QByteArray EncodeFileName(const QString& Path) {
  if (!HasEscapedBytes(Path)) return Path.toUtf8();
  QByteArray bytes;
  bytes.reserve(Path.size() * 3);
  // Runs of ordinary text go through Qt's encoder; each escape becomes its byte again.
  qsizetype runStart = 0;
  const qsizetype size = Path.size();
  for (qsizetype i = 0; i <= size; ++i) {
    if (i < size && !IsEscape(Path, i)) continue;
    bytes += QStringView(Path).mid(runStart, i - runStart).toUtf8();
    if (i < size) bytes += char(Path[i].unicode() - kEscapeBase);
    runStart = i + 1;
  }
  return bytes;
}

QString DisplayFileName(const QString& Path) { return Displayed(Path, true); }

QString DisplayLine(const QString& Text) { return Displayed(Text, false); }

QByteArray NameBeside(const QByteArray& Path, int Number, QByteArrayView Suffix, QByteArrayView Prefix) {
  const qsizetype slash = Path.lastIndexOf('/');
  const QByteArray end = (Number == 0 ? QByteArray() : '.' + QByteArray::number(Number)) + Suffix.toByteArray();
  const qsizetype room = std::max<qsizetype>(NAME_MAX - Prefix.size() - end.size(), 1);
  return Path.left(slash + 1) + Prefix.toByteArray() + Path.mid(slash + 1, room) + end;
}

QString NameBeside(const QString& Path, int Number, QByteArrayView Suffix) {
  return DecodeFileName(NameBeside(EncodeFileName(Path), Number, Suffix));
}

QStringList DecodeArguments(int Argc, const char* const* Argv) {
  QStringList arguments;
  for (int i = 1; i < Argc; ++i) arguments << DecodeFileName(QByteArrayView(Argv[i], qsizetype(std::strlen(Argv[i]))));
  return arguments;
}

bool TFile::Open(const QString& Path, OpenMode Mode) {
  const int flags = (Mode & WriteOnly) ? O_RDWR : O_RDONLY;
  const int fd = ::open(EncodeFileName(Path).constData(), flags | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  if (!open(fd, Mode, AutoCloseHandle)) {
    ::close(fd);
    errno = EIO;
    return false;
  }
  FPath = Path;
  return true;
}

TReadOnlyFile::~TReadOnlyFile() { close(); }

bool TReadOnlyFile::Open(const QString& Path) {
  close();
  const int fd = ::open(EncodeFileName(Path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    const int error = S_ISDIR(status.st_mode) ? EISDIR : errno;
    ::close(fd);
    errno = error;
    return false;
  }
  FFd = fd;
  FSize = S_ISREG(status.st_mode) ? qint64(status.st_size) : 0;
  FPath = Path;
  return QIODevice::open(ReadOnly | Unbuffered);
}

void TReadOnlyFile::close() {
  if (FFd < 0) return;
  QIODevice::close();
  ::close(FFd);
  FFd = -1;
  FSize = 0;
}

qint64 TReadOnlyFile::readData(char* Data, qint64 MaxSize) {
  for (;;) {
    const ssize_t got = ::pread(FFd, Data, size_t(MaxSize), off_t(pos()));
    if (got >= 0) return got;
    if (errno != EINTR) {
      setErrorString(SystemReason(errno));
      return -1;
    }
  }
}

QString SystemReason(int Error) { return QString::fromLocal8Bit(std::strerror(Error)); }

}  // namespace tagwright
