#include "support/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>

#include "formats/CodePage.h"
#include "support/FileName.h"
#include "support/Language.h"

namespace tagwright {

namespace {

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
constexpr QLatin1StringView kLineEnd("\r\n");
constexpr qsizetype kNotFound = -1;
constexpr int kMinVisible = 51;   // pixels of a window that must show on some monitor, both ways
constexpr int kScreenInset = 10;  // a window brought back keeps this far inside the work area

// Trimmed of blanks and control characters at both ends.
QStringView TrimControls(QStringView Line) {
  qsizetype begin = 0, end = Line.size();
  while (begin < end && Line[begin].unicode() <= u' ') ++begin;
  while (end > begin && Line[end - 1].unicode() <= u' ') --end;
  return Line.sliced(begin, end - begin);
}

// The section name when Line is a header.
std::optional<QString> HeaderName(const QString& Line) {
  const QStringView trimmed = TrimControls(Line);
  if (trimmed.size() < 2 || !trimmed.startsWith(u'[') || !trimmed.endsWith(u']')) return std::nullopt;
  return trimmed.sliced(1, trimmed.size() - 2).trimmed().toString();
}

bool SameSection(const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) == 0; }

QStringView KeyOf(const QString& Line) {
  const qsizetype eq = Line.indexOf(u'=');
  return eq < 0 ? QStringView() : QStringView(Line).left(eq);
}

QString ValueOf(const QString& Line) {
  const qsizetype eq = Line.indexOf(u'=');
  return eq < 0 ? QString() : Line.mid(eq + 1);
}

// Lines as a text editor sees them: CR LF, LF and CR all end one, and a last line end adds none.
QStringList SplitLines(const QString& Text) {
  if (Text.isEmpty()) return {};
  QString unified = Text;
  unified.replace(QLatin1StringView("\r\n"), QLatin1StringView("\n")).replace(u'\r', u'\n');
  if (unified.endsWith(u'\n')) unified.chop(1);
  return unified.split(u'\n');
}

// The text of a settings file: UTF-8 (a byte-order mark of UTF-8 or UTF-16 takes precedence),
// else the system's 8-bit code page, as an older file may be written in.
QString DecodeText(const QByteArray& Bytes) {
  QString text;
  if (Bytes.startsWith("\xFF\xFE") || Bytes.startsWith("\xFE\xFF")) {
    QStringDecoder utf16(QStringConverter::Utf16);
    text = utf16(Bytes);
  } else {
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    text = utf8(Bytes.startsWith(kUtf8Bom) ? Bytes.mid(3) : Bytes);
    if (utf8.hasError()) text = DecodeCodePage(Bytes, 0);
  }
  return text;
}

// Case-blind order, with letter case only breaking ties, so that sorting is repeatable.
bool CaselessLess(const QString& A, const QString& B) {
  const int order = A.compare(B, Qt::CaseInsensitive);
  return order != 0 ? order < 0 : A < B;
}

// A file's whole content, by the bytes of its name. 0, or the errno value of the read that failed.
int ReadWholeFile(const QByteArray& Path, QByteArray& Bytes) {
  const int fd = ::open(Path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno;
  int error = 0;
  char block[1 << 14];
  for (;;) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got > 0) {
      Bytes.append(block, got);
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      error = errno;
      break;
    }
  }
  ::close(fd);
  return error;
}

// The file a name stands for: a settings file kept as a link (as a dotfiles repository keeps it)
// is written where the link points, so that the link stays. The name itself where there is no
// such file yet.
QByteArray LinkTarget(const QByteArray& Path) {
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(Path.constData(), nullptr), &std::free);
  return real ? QByteArray(real.get()) : Path;
}

// Puts Bytes in place of the file Path in one rename, so that a full disk or a crash never leaves
// half a file: they are written whole and flushed under a hidden name beside it first, and take
// the permission bits of the file they replace. A file that may not be written (its owner made it
// read-only) stays as it is. 0, or the errno value of the step that failed; nothing is left behind.
int ReplaceWholeFile(const QByteArray& Path, const QByteArray& Bytes) {
  const QByteArray target = LinkTarget(Path);
  struct stat old {};
  const bool exists = ::stat(target.constData(), &old) == 0;
  if (exists && ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0) return errno;
  const qsizetype slash = target.lastIndexOf('/');
  int fd = -1;
  QByteArray temp;
  for (int n = 0; fd < 0 && n < 100; ++n) {
    temp = target.left(slash + 1) + '.' + target.mid(slash + 1) + '.' + QByteArray::number(n) + ".tmp";
    fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;
  int error = 0;
  for (qsizetype done = 0; done < Bytes.size() && error == 0;) {
    const ssize_t wrote = ::write(fd, Bytes.constData() + done, size_t(Bytes.size() - done));
    if (wrote > 0)
      done += wrote;
    else if (wrote == 0 || errno != EINTR)
      error = wrote == 0 ? ENOSPC : errno;
  }
  if (error == 0 && exists) ::fchmod(fd, old.st_mode & 07777);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.constData(), target.constData()) != 0) error = errno;
  if (error != 0) ::unlink(temp.constData());
  return error;
}

// How many of a file's bad lines its message names.
constexpr qsizetype kBadLinesNamed = 10;

struct TFileText {
  bool Exists = false;
  std::optional<QStringList> Lines;  // nothing when the file could not be read; else its good lines
  QList<qsizetype> BadLines;         // the numbers (from 1) of the lines left out of Lines
  QString Error;
  int Errno = 0;  // why the file could not be read at all
};

// A line holding a NUL character is damage (or the file is not a settings file at all): no
// editor writes one. Such lines are left out and named; the lines around them still hold the
// person's settings.
QString BadLinesText(const QString& FileName, const QList<qsizetype>& Lines) {
  QStringList numbers;
  for (qsizetype i = 0; i < std::min(Lines.size(), kBadLinesNamed); ++i) numbers << QString::number(Lines[i]);
  QString named = numbers.join(QStringLiteral(", "));
  if (Lines.size() > kBadLinesNamed) named += QStringLiteral(", …");
  if (Lines.size() == 1)
    return UserText(QStringLiteral("%1: строка %2 содержит нулевой символ, какого в файле настроек не бывает, и не "
                                   "прочитана; остальные строки прочитаны. Файл оставлен как есть и не будет "
                                   "перезаписан: исправьте или удалите эту строку."),
                    QStringLiteral("%1: line %2 holds a NUL character, which a settings file never has, and was not "
                                   "read; the other lines were. The file is left as it is and will not be written "
                                   "over: correct or delete that line."))
        .arg(FileName, named);
  return UserText(QStringLiteral("%1: строки %2 содержат нулевые символы, каких в файле настроек не бывает, и не "
                                 "прочитаны; остальные строки прочитаны. Файл оставлен как есть и не будет "
                                 "перезаписан: исправьте или удалите эти строки."),
                  QStringLiteral("%1: lines %2 hold NUL characters, which a settings file never has, and were not "
                                 "read; the other lines were. The file is left as it is and will not be written "
                                 "over: correct or delete those lines."))
      .arg(FileName, named);
}

TFileText ReadFileText(const QString& FileName) {
  TFileText result;
  QByteArray bytes;
  if (const int error = ReadWholeFile(EncodeFileName(FileName), bytes); error != 0) {
    // No such file, or a file where a folder of its path should be: nothing to read, as a new
    // settings file is (and writing it will say why it cannot be).
    if (error == ENOENT || error == ENOTDIR) {
      result.Lines = QStringList();
      return result;
    }
    result.Exists = true;
    result.Errno = error;
    result.Error = UserText(QStringLiteral("не удалось прочитать %1: %2"), QStringLiteral("cannot read %1: %2"))
                       .arg(FileName, SystemReason(error));
    return result;
  }
  result.Exists = true;
  QStringList lines = SplitLines(DecodeText(bytes));
  for (qsizetype i = 0; i < lines.size(); ++i)
    if (lines[i].contains(QChar(0))) result.BadLines << i + 1;
  if (!result.BadLines.isEmpty()) {
    for (auto line = result.BadLines.crbegin(); line != result.BadLines.crend(); ++line) lines.removeAt(*line - 1);
    result.Error = BadLinesText(FileName, result.BadLines);
  }
  result.Lines = std::move(lines);
  return result;
}

std::optional<int> ParseInteger(const QString& Text) {
  QStringView digits = QStringView(Text).trimmed();
  bool negative = false;
  if (digits.startsWith(u'-') || digits.startsWith(u'+')) {
    negative = digits.front() == u'-';
    digits = digits.sliced(1);
  }
  bool ok = false;
  qint64 value = 0;
  if (digits.startsWith(QLatin1StringView("0x"), Qt::CaseInsensitive) || digits.startsWith(u'$')) {
    digits = digits.sliced(digits.front() == u'$' ? 1 : 2);
    // Eight hexadecimal digits are a 32-bit pattern: $FFFFFFFF is -1.
    const uint bits = digits.toUInt(&ok, 16);
    value = qint32(bits);
  } else {
    value = digits.toLongLong(&ok, 10);
  }
  if (!ok || digits.isEmpty() || !digits.front().isLetterOrNumber()) return std::nullopt;
  if (negative) value = -value;
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
  return int(value);
}

// Brings back a window that would show too little on every monitor (one that was unplugged, or
// a placement from another desktop).
void KeepOnDesktop(QRect& Window, const TDesktop& Desktop) {
  for (const QRect& monitor : Desktop.Monitors) {
    const QRect shown = Window & monitor;
    if (shown.width() >= kMinVisible && shown.height() >= kMinVisible) return;
  }
  if (Desktop.WorkArea.isEmpty()) return;
  const QRect inside = Desktop.WorkArea.adjusted(kScreenInset, kScreenInset, -kScreenInset, -kScreenInset);
  Window.setSize(Window.size().boundedTo(inside.size()));
  Window.moveCenter(Desktop.WorkArea.center());
  Window.moveLeft(std::clamp(Window.left(), inside.left(), inside.right() + 1 - Window.width()));
  Window.moveTop(std::clamp(Window.top(), inside.top(), inside.bottom() + 1 - Window.height()));
}

}  // namespace

TIniFile32Common::TIniFile32Common(const QString& FileName, bool AutoSaveOnDestroy)
    : FAutoSaveOnDestroy(AutoSaveOnDestroy), FFileName(FileName) {
  if (!FFileName.isEmpty()) LoadFromFile();
}

TIniFile32Common::~TIniFile32Common() { SaveIfChanged(); }

bool TIniFile32Common::LoadFromFile() {
  FFileBuffer.clear();
  FChanged = false;
  FLoadFailed = false;
  FPartlyRead = false;
  FLoadErrno = 0;
  FErrorText.clear();
  if (FFileName.isEmpty()) return true;
  TFileText file = ReadFileText(FFileName);
  if (file.Lines) FFileBuffer = std::move(*file.Lines);
  if (file.Error.isEmpty()) return true;
  FLoadFailed = true;
  FPartlyRead = file.Lines.has_value();
  FLoadErrno = file.Errno;
  FErrorText = file.Error;
  return false;
}

void TIniFile32Common::LoadFromString(const QString& Value) {
  FFileBuffer = SplitLines(Value);
  FChanged = false;
}

void TIniFile32Common::Clear() {
  FFileBuffer.clear();
  FChanged = true;
}

void TIniFile32Common::Normalise() {
  struct TSection {
    QString Name;
    QStringList Lines;
  };
  QList<TSection> sections;
  // Lines before the first header belong to no section and cannot be read; a later header of a
  // section seen before starts lines that lookups never reach either, since they stop at the
  // first one. Both are dropped, so the file keeps exactly what the program reads from it.
  TSection* current = nullptr;
  for (const QString& line : std::as_const(FFileBuffer)) {
    if (const std::optional<QString> name = HeaderName(line)) {
      const bool seen = std::any_of(sections.cbegin(), sections.cend(),
                                    [&](const TSection& s) { return SameSection(s.Name, *name); });
      current = nullptr;
      if (!seen) current = &sections.emplace_back(TSection{*name, {}});
    } else if (current && !TrimControls(line).isEmpty()) {
      current->Lines << line;
    }
  }
  std::stable_sort(sections.begin(), sections.end(),
                   [](const TSection& a, const TSection& b) { return CaselessLess(a.Name, b.Name); });
  FFileBuffer.clear();
  for (TSection& section : sections) {
    if (!FFileBuffer.isEmpty()) FFileBuffer << QString();
    FFileBuffer << u'[' + section.Name + u']';
    std::stable_sort(section.Lines.begin(), section.Lines.end(), CaselessLess);
    FFileBuffer << section.Lines;
  }
}

bool TIniFile32Common::SaveToFile() {
  if (FFileName.isEmpty()) return true;
  if (FLoadFailed) {
    FErrorText = FPartlyRead
                     ? UserText(QStringLiteral("%1 оставлен как есть: при запуске программы не все его строки удалось "
                                               "прочитать"),
                                QStringLiteral("%1 was left as it is, since not all of its lines could be read when the "
                                               "program started"))
                           .arg(FFileName)
                     : UserText(QStringLiteral("%1 оставлен как есть: при запуске программы его не удалось прочитать"),
                                QStringLiteral("%1 was left as it is, since it could not be read when the program started"))
                           .arg(FFileName);
    return false;
  }
  Normalise();
  const TFileText onDisk = ReadFileText(FFileName);
  if (onDisk.Exists && onDisk.BadLines.isEmpty() && onDisk.Lines == FFileBuffer) {
    FChanged = false;
    return true;
  }
  const QString folder = QFileInfo(FFileName).absolutePath();
  if (!QDir().mkpath(folder)) {
    FErrorText = UserText(QStringLiteral("не удалось сохранить %1: не удалось создать каталог %2"),
                          QStringLiteral("cannot save %1: the folder %2 cannot be created"))
                     .arg(FFileName, folder);
    return false;
  }
  QByteArray bytes(kUtf8Bom);
  for (const QString& line : std::as_const(FFileBuffer)) bytes += line.toUtf8() + QByteArray(kLineEnd.data(), 2);
  if (const int error = ReplaceWholeFile(EncodeFileName(FFileName), bytes); error != 0) {
    FErrorText = UserText(QStringLiteral("не удалось сохранить %1: %2"), QStringLiteral("cannot save %1: %2"))
                     .arg(FFileName, SystemReason(error));
    return false;
  }
  FChanged = false;
  return true;
}

bool TIniFile32Common::SaveIfChanged() { return FAutoSaveOnDestroy && FChanged ? SaveToFile() : true; }

qsizetype TIniFile32Common::FindSection(const QString& Section) const {
  for (qsizetype i = 0; i < FFileBuffer.size(); ++i)
    if (const std::optional<QString> name = HeaderName(FFileBuffer[i]); name && SameSection(*name, Section)) return i;
  return kNotFound;
}

qsizetype TIniFile32Common::SectionEnd(qsizetype Header) const {
  qsizetype line = Header + 1;
  while (line < FFileBuffer.size() && !HeaderName(FFileBuffer[line])) ++line;
  return line;
}

qsizetype TIniFile32Common::FindKey(const QString& Section, const QString& Ident) const {
  const qsizetype header = FindSection(Section);
  if (header == kNotFound) return kNotFound;
  const qsizetype end = SectionEnd(header);
  for (qsizetype i = header + 1; i < end; ++i)
    if (KeyOf(FFileBuffer[i]) == Ident && FFileBuffer[i].contains(u'=')) return i;
  return kNotFound;
}

bool TIniFile32Common::HasSection(const QString& Section) const { return FindSection(Section) != kNotFound; }

bool TIniFile32Common::HasKey(const QString& Section, const QString& Ident) const {
  return FindKey(Section, Ident) != kNotFound;
}

QStringList TIniFile32Common::ReadSections() const {
  QStringList names;
  for (const QString& line : FFileBuffer)
    if (const std::optional<QString> name = HeaderName(line)) names << *name;
  return names;
}

QList<std::pair<QString, QString>> TIniFile32Common::ReadSectionValues(const QString& Section) const {
  QList<std::pair<QString, QString>> values;
  const qsizetype header = FindSection(Section);
  if (header == kNotFound) return values;
  const qsizetype end = SectionEnd(header);
  for (qsizetype i = header + 1; i < end; ++i)
    if (FFileBuffer[i].contains(u'=')) values.append({KeyOf(FFileBuffer[i]).toString(), ValueOf(FFileBuffer[i])});
  return values;
}

QStringList TIniFile32Common::ReadSectionNames(const QString& Section) const {
  QStringList names;
  for (const auto& [key, value] : ReadSectionValues(Section)) names << key;
  return names;
}

QString TIniFile32Common::ReadOne(const QString& Section, const QString& Ident, const QString& Default) const {
  const qsizetype line = FindKey(Section, Ident);
  if (line == kNotFound) return Default;
  const QString value = ValueOf(FFileBuffer[line]);
  return value.isEmpty() ? Default : value;
}

QString TIniFile32Common::StringRead(const QString& Section, const QString& Ident, const QString& Default) const {
  if (!Ident.contains(u'|')) return ReadOne(Section, Ident, Default);
  for (const QString& alternative : Ident.split(u'|'))
    if (HasKey(Section, alternative)) return ReadOne(Section, alternative, Default);
  return Default;
}

bool TIniFile32Common::StringWrite(const QString& Section, const QString& Ident, const QString& Value) {
  if (Ident.isEmpty() || Value.contains(u'\n') || Value.contains(u'\r')) return false;
  const QString line = Ident + u'=' + Value;
  const qsizetype header = FindSection(Section);
  if (header == kNotFound) {
    if (!FFileBuffer.isEmpty()) FFileBuffer << QString();
    FFileBuffer << u'[' + Section + u']' << line;
  } else if (const qsizetype key = FindKey(Section, Ident); key != kNotFound) {
    FFileBuffer[key] = line;
  } else {
    // After the section's last line with text: in front of the blank line that usually parts it
    // from the next header, and right under its header when it has no line yet.
    qsizetype at = SectionEnd(header);
    while (at > header + 1 && TrimControls(FFileBuffer[at - 1]).isEmpty()) --at;
    FFileBuffer.insert(at, line);
  }
  FChanged = true;
  return true;
}

bool TIniFile32Common::BooleanRead(const QString& Section, const QString& Ident, bool Default) const {
  const QString text = StringRead(Section, Ident);
  if (text.isEmpty()) return Default;
  return text.compare(QLatin1StringView("True"), Qt::CaseInsensitive) == 0;
}

void TIniFile32Common::BooleanWrite(const QString& Section, const QString& Ident, bool Value) {
  StringWrite(Section, Ident, Value ? QStringLiteral("True") : QStringLiteral("False"));
}

bool TIniFile32Common::BoolRead(const QString& Section, const QString& Ident, bool Default) const {
  return IntegerRead(Section, Ident, Default ? 1 : 0) != 0;
}

void TIniFile32Common::BoolWrite(const QString& Section, const QString& Ident, bool Value) {
  StringWrite(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

int TIniFile32Common::IntegerRead(const QString& Section, const QString& Ident, int Default) const {
  return ParseInteger(StringRead(Section, Ident)).value_or(Default);
}

void TIniFile32Common::IntegerWrite(const QString& Section, const QString& Ident, int Value) {
  StringWrite(Section, Ident, QString::number(Value));
}

void TIniFile32Common::StringsRead(const QString& Section, const QString& Ident, QStringList& Strings) const {
  const qsizetype line = FindKey(Section, Ident);
  if (line == kNotFound) return;
  const QString value = ValueOf(FFileBuffer[line]);
  Strings = value.isEmpty() ? QStringList() : value.split(QLatin1StringView("\\n"));
}

void TIniFile32Common::StringsWrite(const QString& Section, const QString& Ident, const QStringList& Strings) {
  StringWrite(Section, Ident, Strings.join(QLatin1StringView("\\n")));
}

void TIniFile32::StateRead(const QString& Section, const QString& Ident, TFormState& Form, TStateOptions Options,
                           const TDesktop& Desktop) const {
  const auto key = [&](const QString& Base) -> std::optional<QString> {
    if (Ident.isEmpty()) return HasKey(Section, Base) ? std::optional(Base) : std::nullopt;
    for (const QChar separator : {u'.', u'_'})
      if (const QString name = Ident + separator + Base; HasKey(Section, name)) return name;
    return std::nullopt;
  };
  // Far past any desktop, yet small enough that a corner worked out from an edge and a size
  // stays a number: a damaged file cannot make the arithmetic below overflow.
  static constexpr int kFarthest = 1 << 20;
  const auto place = [](int Value) { return std::clamp(Value, -kFarthest, kFarthest); };
  QRect& geometry = Form.Geometry;
  if (Options.testFlag(soPosition)) {
    if (const auto left = key(QStringLiteral("Left"))) geometry.moveLeft(place(IntegerRead(Section, *left, 0)));
    if (const auto top = key(QStringLiteral("Top"))) geometry.moveTop(place(IntegerRead(Section, *top, 0)));
  }
  if (Options.testFlag(soSize)) {
    // A size of nothing is no size: the window keeps its own.
    if (const auto height = key(QStringLiteral("Height")))
      if (const int value = IntegerRead(Section, *height, geometry.height()); value > 0)
        geometry.setHeight(std::min(value, kFarthest));
    if (const auto width = key(QStringLiteral("Width")))
      if (const int value = IntegerRead(Section, *width, geometry.width()); value > 0)
        geometry.setWidth(std::min(value, kFarthest));
  }
  KeepOnDesktop(geometry, Desktop);
  if (const auto state = key(QStringLiteral("State")))
    if (const int value = IntegerRead(Section, *state, Form.WindowState); value >= 0 && value <= 2)
      Form.WindowState = value;
}

void TIniFile32::StateWrite(const QString& Section, const QString& Ident, const TFormState& Form,
                            TStateOptions Options) {
  const auto key = [&](const char* Base) {
    return Ident.isEmpty() ? QString::fromLatin1(Base) : Ident + u'.' + QLatin1StringView(Base);
  };
  if (Options.testFlag(soPosition)) {
    IntegerWrite(Section, key("Left"), Form.Geometry.left());
    IntegerWrite(Section, key("Top"), Form.Geometry.top());
  }
  if (Options.testFlag(soSize)) {
    IntegerWrite(Section, key("Height"), Form.Geometry.height());
    IntegerWrite(Section, key("Width"), Form.Geometry.width());
  }
  IntegerWrite(Section, key("State"), Form.WindowState);
}

TIniFile32& SharedIniFile() {
  static TIniFile32 store;
  return store;
}

}  // namespace tagwright
