#pragma once

#include <QIODevice>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace tagwright {

enum TTagDataType : quint8 { tagUnknown = 0, tagID3 = 1, tagOgg = 2, tagWMA = 3 };

struct TTagID31 {
  bool Exists = false;
  QString Title, Artist, Album, Year, Genre, Track, Comment;

  void Clear() { *this = TTagID31{}; }
  // The ID3v1 genre list: its size, a name by index (empty past the end), the index of a name
  // spelled exactly so (-1 when none), and the same as a byte (0 when none).
  static int GetGenreCount();
  static QString GetGenreName(quint8 GenreID);
  static int GetGenreIndex(const QString& Genre);
  static quint8 GetGenreIndexByte(const QString& Genre);
};

struct TTagID32 {
  bool Exists = false;
  QString Title, Artist, Album, Year, Track, Genre, Composer, Encoder, Language, Link;
  QString Copyright_Intro;  // the copyright text
  QString Comment_Fade;     // the comment text

  void Clear() { *this = TTagID32{}; }
};

struct TTagOGG {
  bool Exists = false;
  QString Title, Artist, Album, Year, Track, Genre, Performer, Description, Comment, Fade, Intro;

  void Clear() { *this = TTagOGG{}; }
};

struct TTagWMA {
  bool Exists = false;
  QString Title, Artist, Album, Year, Track, Genre, Comment;

  void Clear() { *this = TTagWMA{}; }
};

// A text as the tags are rewritten with it: only what the system's 8-bit code page holds ("?"
// for the rest), without control characters.
QString CleanTagText(const QString& Text);

// Why a tag write failed: its message, and errno when the system refused it (0 otherwise).
struct TTagWriteFailure {
  QString Message;
  int Errno = 0;
};

// A snapshot of the text tags of one audio file: loaded through the tag readers, cleaned on the
// way in, and written back into the same or another file. Writing a snapshot whose tags are
// marked absent removes them, which is how a file is stripped; so is an ID3v2 tag that the
// snapshot's texts leave without a frame. Failures are reported through
// ExceptionUtil().Show and never leave these operations.
struct TTagData {
  QString FFileName;
  bool isLoaded = false;
  TTagDataType TagType = tagUnknown;
  TTagID31 ID31;
  TTagID32 ID32;
  TTagOGG OGG;
  TTagWMA WMA;
  double Intro = 0;
  double Outro = 0;
  bool HasIntro = false;

  // With ForceReload false a loaded record stays as it is, whatever the name.
  void LoadFromFile(const QString& FileName, bool ForceReload);
  void SaveToFile(const QString& FileName, bool PreserveFileTimeStamp);
  void DeleteFromFile(const QString& FileName, bool PreserveFileTimeStamp);
  // Strips every tag of FileName's kind and writes this snapshot into it, as one edit: the file
  // ends up wholly rewritten or as it was, never stripped but not yet written. A failure is
  // reported and answered.
  std::optional<TTagWriteFailure> RewriteFile(const QString& FileName, bool PreserveFileTimeStamp);

  // The same work on an open device, for callers that hold the file already; the kind comes
  // from SetFileName. These raise EError instead of reporting.
  void LoadFromDevice(QIODevice& Device);
  void RewriteDevice(QIODevice& Device, const QString& FileName);

  void Clear();
  void SetFileName(const QString& FileName);
  bool ReadOnlyTag() const { return TagType != tagID3 && TagType != tagOgg; }
  bool HasTag() const;
  bool HasNonEmptyTag() const;
  void EncodeIntroData();

  QString GetTitle() const;
  QString GetArtist() const;
  QString GetAlbum() const;
  QString GetYear() const;
  QString GetTrack() const;
  QString GetGenre() const;
  QString GetComment() const;
  QString GetIntroString() const;
  QString GetFadeString() const;
  QString GetComposer() const;
  QString GetEncoder() const;
  QString GetLanguage() const;
  QString GetLink() const;
  QString GetCopyright() const;
  QString GetArtistTitle() const;

private:
  void ReadTags(QIODevice& Device);
  void SaveToDevice(QIODevice& Device) const;
  void DeleteFromDevice(QIODevice& Device, const QString& FileName);
  // Removes the ID3 tags; with KeepID3v2Space the first ID3v2 tag's space stays, as an empty
  // tag, for the next write.
  static void StripDevice(QIODevice& Device, const QString& FileName, bool KeepID3v2Space);
  void SetIntroText(const QString& Text);
  // The text of the snapshot's kind; empty for a kind without tags.
  QString Pick(const QString& Id3, const QString& Ogg, const QString& Wma) const;
};

}  // namespace tagwright
