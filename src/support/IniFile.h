#pragma once

#include <QFlags>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <utility>

namespace tagwright {

// Which parts of a window's placement StateRead and StateWrite keep.
enum TStateOption { soPosition = 0x1, soSize = 0x2, soAll = soPosition | soSize };
using TStateOptions = QFlags<TStateOption>;
Q_DECLARE_OPERATORS_FOR_FLAGS(TStateOptions)

// A window's placement as the settings keep it: Geometry holds the position of its frame on the
// desktop and the size of its inside, in device-independent pixels (which are already units of
// 1/96 inch, so a size means the same on every screen); WindowState is 0 normal, 1 minimised,
// 2 maximised.
struct TFormState {
  QRect Geometry;
  int WindowState = 0;
};

// The desktop a placement is checked against: the area of every monitor, and the work area
// where a window that would show on none of them is brought back.
struct TDesktop {
  QList<QRect> Monitors;
  QRect WorkArea;
};

// An INI file kept in memory as its lines. Reads and writes go to the lines; the file is written
// back, with its sections and their lines sorted, only when something was written and the sorted
// text differs from what is on disk. A store without a file name lives in memory only.
//
// Format: a section header is a line that, trimmed, starts with "[" and ends with "]"; any other
// line is a key line, its key the text before its first "=" and its value everything after it,
// kept verbatim. Files are written as UTF-8 with a byte-order mark and CR LF line ends.
class TIniFile32Common {
public:
  // Loads FileName at once when it is not empty (a missing file is an empty store).
  explicit TIniFile32Common(const QString& FileName = {}, bool AutoSaveOnDestroy = true);
  // Writes pending changes when the store was made to (SaveIfChanged); a failure is dropped here,
  // so an owner that wants to hear of it calls SaveToFile itself first.
  ~TIniFile32Common();
  TIniFile32Common(const TIniFile32Common&) = delete;
  TIniFile32Common& operator=(const TIniFile32Common&) = delete;

  const QString& FileName() const { return FFileName; }

  // Replaces the lines with the file's. A file that cannot be read leaves the store empty; lines
  // holding a NUL character (damage, or a file that is no settings file) are left out, and the
  // others are read. Either way the store is marked LoadFailed and the file is never written
  // over, so whatever it holds can still be rescued. Answers false then, with ErrorText naming
  // the file and the reason, or the lines left out.
  bool LoadFromFile();
  void LoadFromString(const QString& Value);
  // Sorts the lines and writes them when they differ from the file's text; answers false, with
  // ErrorText, when the file could not be written or was unreadable when it was loaded.
  bool SaveToFile();
  bool SaveIfChanged();  // SaveToFile when auto-saving and changed; true otherwise
  bool Changed() const { return FChanged; }
  void SetChanged(bool Value) { FChanged = Value; }
  void Clear();
  bool LoadFailed() const { return FLoadFailed; }
  // Why the file could not be read at all (errno); 0 when it was read, whole or in part.
  int LoadErrno() const { return FLoadErrno; }
  const QString& ErrorText() const { return FErrorText; }

  // Section names compare without regard to letter case, keys with it.
  bool HasSection(const QString& Section) const;
  bool HasKey(const QString& Section, const QString& Ident) const;
  QStringList ReadSections() const;                              // in file order
  QStringList ReadSectionNames(const QString& Section) const;    // the keys, in file order
  QList<std::pair<QString, QString>> ReadSectionValues(const QString& Section) const;  // key, value

  // Ident may list alternatives separated by "|": the first that exists is read. A missing key
  // or an empty value gives Default.
  QString StringRead(const QString& Section, const QString& Ident, const QString& Default = {}) const;
  // Sets Ident's line in Section, adding the section or the line where needed, and marks the
  // store changed. Nothing happens (false) for an empty Ident or for a value with a line break,
  // which the file could not keep: its second line would become a key of its own.
  bool StringWrite(const QString& Section, const QString& Ident, const QString& Value);
  // "True" or "False"; true exactly when the text is "True" in any letter case.
  bool BooleanRead(const QString& Section, const QString& Ident, bool Default) const;
  void BooleanWrite(const QString& Section, const QString& Ident, bool Value);
  // "1" or "0"; true when the text is a number other than 0.
  bool BoolRead(const QString& Section, const QString& Ident, bool Default) const;
  void BoolWrite(const QString& Section, const QString& Ident, bool Value);
  // Decimal, or hexadecimal after "0x", "0X" or "$"; any other text gives Default.
  int IntegerRead(const QString& Section, const QString& Ident, int Default) const;
  void IntegerWrite(const QString& Section, const QString& Ident, int Value);
  // Lines joined with the two characters "\n"; the list is left as it is when the key is absent.
  void StringsRead(const QString& Section, const QString& Ident, QStringList& Strings) const;
  void StringsWrite(const QString& Section, const QString& Ident, const QStringList& Strings);

private:
  qsizetype FindSection(const QString& Section) const;
  qsizetype SectionEnd(qsizetype Header) const;
  qsizetype FindKey(const QString& Section, const QString& Ident) const;
  QString ReadOne(const QString& Section, const QString& Ident, const QString& Default) const;
  void Normalise();

  bool FAutoSaveOnDestroy;
  bool FChanged = false;
  bool FLoadFailed = false;
  bool FPartlyRead = false;  // LoadFailed, but the lines around the damaged ones were read
  int FLoadErrno = 0;
  QStringList FFileBuffer;
  QString FFileName;
  QString FErrorText;
};

// The store with the operations that keep a window's placement.
class TIniFile32 : public TIniFile32Common {
public:
  using TIniFile32Common::TIniFile32Common;

  // Keys are Ident + "." + Left, Top, Width, Height and State (the bare names when Ident is
  // empty); a missing Ident + "." key is looked for as Ident + "_" + name, and a key that is
  // missing both ways leaves its part of Form as it is. A window that would then show less than
  // 51 by 51 pixels on every monitor is centred in Desktop's work area, at least 10 pixels inside
  // its edges.
  void StateRead(const QString& Section, const QString& Ident, TFormState& Form, TStateOptions Options,
                 const TDesktop& Desktop) const;
  void StateWrite(const QString& Section, const QString& Ident, const TFormState& Form, TStateOptions Options);
};

// The store that lives in memory for the whole program and is never written: the browse dialogs
// keep their last folder and size there. Use it from the user-interface thread.
TIniFile32& SharedIniFile();

}  // namespace tagwright
