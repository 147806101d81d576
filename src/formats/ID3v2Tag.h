#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

#include "formats/CodePage.h"
#include "formats/ID3v2Frame.h"
#include "formats/MP3Error.h"

namespace tagwright {

struct TID3Version {
  quint8 Major = 3;
  quint8 Minor = 0;
};

// The ID3v2 tag at the start of an MP3 file: versions 2.2, 2.3 and 2.4 are read, kept as an
// ordered list of frames and written back in the version they were read in (2.3.0 for a file that
// had none). A write reuses the old tag's space when enough padding is left, so that the audio
// stays where it is; otherwise the tag is spliced in with padding that rounds the file up to whole
// clusters. No operation throws: each answers a TMP3Error and leaves the message of a failure,
// naming the file, in Mp3LastError. Every size a file states is checked against what it holds.
class TID3v2Tag {
public:
  TID3v2Tag() = default;
  TID3v2Tag(const TID3v2Tag&) = delete;
  TID3v2Tag& operator=(const TID3v2Tag&) = delete;

  // Forgets the tag (version 2.3.0, no frames, UsePadding true); the conversion settings stay.
  void Clear();

  TMP3Error ReadFromFile(const QString& Filename);
  TMP3Error WriteToFile(const QString& Filename);
  TMP3Error RemoveFromFile(const QString& Filename);
  // The stream operations need a random-access device; writing and removal also one that can be
  // resized (a QFile, a QBuffer or a TStagedFile).
  TMP3Error ReadFromStream(QIODevice& Stream);
  TMP3Error WriteToStream(QIODevice& Stream);
  TMP3Error RemoveFromStream(QIODevice& Stream);
  // Reads only the 10-byte header: Exists, Version, Size and the header flags, no frames.
  TMP3Error ReadHeader(QIODevice& Stream);
  // An empty version 2.3 tag of Size bytes (10 or more): a header and padding, which a tag
  // written next takes over without moving what follows.
  static QByteArray EmptyTag(qint64 Size);

  bool Exists() const { return fExists; }
  TID3Version Version() const { return fVersion; }
  quint32 Size() const { return fTagSize; }
  // Header and frames of the last write, without the padding.
  quint32 DataSize() const { return fDataSize; }
  quint32 Padding() const { return fPaddingSize; }
  quint32 PaddingSize() const { return fPaddingSize; }
  bool FlgCompression() const { return fFlgCompression; }
  bool FlgExtended() const { return fFlgExtended; }
  bool FlgExperimental() const { return fFlgExperimental; }
  bool FlgFooterPresent() const { return fFlgFooterPresent; }
  bool FlgUnknown() const { return fFlgUnknown; }

  bool FlgUnsynch() const { return fFlgUnsynch; }
  void SetFlgUnsynch(bool Value) { fFlgUnsynch = Value; }
  bool UsePadding() const { return fUsePadding; }
  void SetUsePadding(bool Value) { fUsePadding = Value; }
  bool UseClusteredPadding() const { return fUseClusteredPadding; }
  void SetUseClusteredPadding(bool Value) { fUseClusteredPadding = Value; }
  // Affects only the frames created after it is set.
  bool AlwaysWriteUnicode() const { return fAlwaysWriteUnicode; }
  void SetAlwaysWriteUnicode(bool Value) { fAlwaysWriteUnicode = Value; }
  // These two are passed on to every frame, those already in the list included.
  const TCodePage& CharCode() const { return fCharCode; }
  void SetCharCode(const TCodePage& Value);
  bool AutoCorrectCodepage() const { return fAutoCorrectCodepage; }
  void SetAutoCorrectCodepage(bool Value);

  // Every setter below finds the first matching frame; an empty value deletes it, another value
  // replaces its content, and without a match a non-empty value appends a new frame.

  // Text frames (identifiers starting with T) by kind; nothing for other kinds.
  QString GetText(TFrameIDs FrameID) const;
  void SetText(TFrameIDs FrameID, const QString& Value);
  // URL frames by kind.
  QByteArray GetURL(TFrameIDs FrameID) const;
  void SetURL(TFrameIDs FrameID, const QByteArray& Value);

  // Comment and unsynchronised lyrics frames. Language is 3 characters, or "*" (or empty) for
  // any; Description "*" matches any description. A setter stores "eng" for a language that is
  // not 3 characters long, and keeps a matched frame's own description for "*".
  QString GetExtendedComment(const QByteArray& Language, const QString& Description) const;
  void SetExtendedComment(const QByteArray& Language, const QString& Description, const QString& Value);
  QString GetLyrics(const QByteArray& Language, const QString& Description) const;
  void SetLyrics(const QByteArray& Language, const QString& Description, const QString& Value);

  // User-defined URL frames; the description must match exactly.
  QByteArray GetUserDefinedURL(const QString& Description) const;
  void SetUserDefinedURL(const QString& Description, const QByteArray& Value);

  // Picture frames by description ("*" = any). GetPicture appends the picture bytes to
  // PictureData and answers the MIME type, empty when no frame matches. SetPicture with
  // PictureData null deletes the frame; "*" for MIME type or description, or an empty
  // PictureData, keeps what the matched frame holds.
  QByteArray GetPicture(QIODevice& PictureData, const QString& Description) const;
  void SetPicture(const QByteArray& MimeTyp, quint8 PicType, const QString& Description, QIODevice* PictureData);

  // The popularimeter of one owner ("*" = the first of any owner). A value of 0 deletes it.
  quint8 GetRating(const QByteArray& aEMail) const;
  void SetRating(const QByteArray& aEMail, quint8 Value);
  quint32 GetPersonalPlayCounter(const QByteArray& aEMail) const;
  void SetPersonalPlayCounter(const QByteArray& aEMail, quint32 Value);

  // Non-owning lists of the frames of one kind, in file order.
  std::vector<TID3v2Frame*> GetAllFrames() const;
  std::vector<TID3v2Frame*> GetAllTextFrames() const;
  std::vector<TID3v2Frame*> GetAllCommentFrames() const;
  std::vector<TID3v2Frame*> GetAllLyricFrames() const;
  std::vector<TID3v2Frame*> GetAllUserDefinedURLFrames() const;
  std::vector<TID3v2Frame*> GetAllPictureFrames() const;
  std::vector<TID3v2Frame*> GetAllPopularimeterFrames() const;
  std::vector<TID3v2Frame*> GetAllURLFrames() const;

  // True when no frame of that kind matches the keys (as the getters match them).
  bool ValidNewCommentFrame(const QByteArray& Language, const QString& Description) const;
  bool ValidNewLyricFrame(const QByteArray& Language, const QString& Description) const;
  bool ValidNewPictureFrame(const QString& Description) const;
  bool ValidNewUserDefUrlFrame(const QString& Description) const;
  bool ValidNewPopularimeterFrame(const QByteArray& EMail) const;

  // The text and URL kinds this version has that have no frame yet.
  std::vector<TFrameIDs> GetAllowedTextFrames() const;
  std::vector<TFrameIDs> GetAllowedURLFrames() const;

  // Appends an empty frame of that kind for the tag's version; the tag owns it.
  TID3v2Frame* AddFrame(TFrameIDs aID);
  // Removes the frame from the list and destroys it; a frame of another tag is left alone.
  void DeleteFrame(const TID3v2Frame* aFrame);

  QString Title() const { return GetText(IDv2_TITEL); }
  void SetTitle(const QString& Value) { SetText(IDv2_TITEL, Value); }
  QString Artist() const { return GetText(IDv2_ARTIST); }
  void SetArtist(const QString& Value) { SetText(IDv2_ARTIST, Value); }
  QString Album() const { return GetText(IDv2_ALBUM); }
  void SetAlbum(const QString& Value) { SetText(IDv2_ALBUM, Value); }
  // A genre of the ID3 list is read from a text that starts with "(17)", as "(17)" or
  // "(17)Rock", and stored as "(17)Rock"; any other text ("Soundtrack (2)") is the genre itself.
  QString Genre() const;
  void SetGenre(const QString& Value);
  QString Track() const { return GetText(IDv2_TRACK); }
  void SetTrack(const QString& Value) { SetText(IDv2_TRACK, Value); }
  // A number from 1 to 9999 is stored as 4 digits at least. A date or a span of years keeps its
  // year ("2001-05-06" and "1999-2000" give "2001" and "1999"); a version 2.4 tag keeps a whole
  // recording time ("2001-05-06T12:30"). Anything without a year deletes the year frame.
  QString Year() const { return GetText(IDv2_YEAR); }
  void SetYear(const QString& Value);
  // The first comment or lyrics with an empty description, in any language.
  QString Comment() const { return GetExtendedComment("*", {}); }
  void SetComment(const QString& Value) { SetExtendedComment("*", {}, Value); }
  QString Lyrics() const { return GetLyrics("*", {}); }
  void SetLyrics(const QString& Value) { SetLyrics("*", {}, Value); }
  // The user-defined URL with an empty description, in the system's code page.
  QString Link() const;
  void SetLink(const QString& Value);
  quint8 Rating() const { return GetRating("*"); }
  void SetRating(quint8 Value) { SetRating("*", Value); }
  quint32 PlayCounter() const { return GetPersonalPlayCounter("*"); }
  void SetPlayCounter(quint32 Value) { SetPersonalPlayCounter("*", Value); }
  QString Composer() const { return GetText(IDv2_COMPOSER); }
  void SetComposer(const QString& Value) { SetText(IDv2_COMPOSER, Value); }
  QString OriginalArtist() const { return GetText(IDv2_ORIGINALARTIST); }
  void SetOriginalArtist(const QString& Value) { SetText(IDv2_ORIGINALARTIST, Value); }
  QString Copyright() const { return GetText(IDv2_COPYRIGHT); }
  void SetCopyright(const QString& Value) { SetText(IDv2_COPYRIGHT, Value); }
  QString Encoder() const { return GetText(IDv2_ENCODEDBY); }
  void SetEncoder(const QString& Value) { SetText(IDv2_ENCODEDBY, Value); }
  QString Language() const { return GetText(IDv2_LANGUAGES); }
  void SetLanguage(const QString& Value) { SetText(IDv2_LANGUAGES, Value); }
  QString SoftwareSettings() const { return GetText(IDv2_SOFTWARESETTINGS); }
  void SetSoftwareSettings(const QString& Value) { SetText(IDv2_SOFTWARESETTINGS, Value); }
  QString Mediatype() const { return GetText(IDv2_MEDIATYPE); }
  void SetMediatype(const QString& Value) { SetText(IDv2_MEDIATYPE, Value); }
  QString id3Length() const { return GetText(IDv2_LENGTH); }
  void Setid3Length(const QString& Value) { SetText(IDv2_LENGTH, Value); }
  QString Publisher() const { return GetText(IDv2_PUBLISHER); }
  void SetPublisher(const QString& Value) { SetText(IDv2_PUBLISHER, Value); }
  QString OriginalFilename() const { return GetText(IDv2_ORIGINALFILENAME); }
  void SetOriginalFilename(const QString& Value) { SetText(IDv2_ORIGINALFILENAME, Value); }
  QString OriginalLyricist() const { return GetText(IDv2_ORIGINALLYRICIST); }
  void SetOriginalLyricist(const QString& Value) { SetText(IDv2_ORIGINALLYRICIST, Value); }
  QString OriginalReleaseYear() const { return GetText(IDv2_ORIGINALRELEASEYEAR); }
  void SetOriginalReleaseYear(const QString& Value) { SetText(IDv2_ORIGINALRELEASEYEAR, Value); }
  QString OriginalAlbumTitel() const { return GetText(IDv2_ORIGINALALBUMTITEL); }
  void SetOriginalAlbumTitel(const QString& Value) { SetText(IDv2_ORIGINALALBUMTITEL, Value); }
  QString Lyricist() const { return GetText(IDv2_LYRICIST); }
  void SetLyricist(const QString& Value) { SetText(IDv2_LYRICIST, Value); }

private:
  // Reads frames from Body until its end or a byte that starts no frame; there PaddingStart is
  // set. A version 2.4 tag's frame sizes are read the one way that FrameSizesOf finds for all of
  // Body. Source, the stream the tag was read from, is named in failure messages.
  TMP3Error ReadFrames(const QByteArray& Body, qsizetype& PaddingStart, const QIODevice& Source);
  // The size of the tag the stream starts with, as far as the stream holds it; 0 without one.
  static TMP3Error OldTagSize(QIODevice& Stream, qint64& Size);
  int ClusterSize(const QIODevice& Stream) const;

  TID3v2Frame* FindFrame(TFrameIDs FrameID) const;
  TID3v2Frame* FindCommentLyrics(TID3v2FrameTypes Type, const QByteArray& Language, const QString& Description) const;
  TID3v2Frame* FindUserDefinedURL(const QString& Description) const;
  TID3v2Frame* FindPicture(const QString& Description) const;
  TID3v2Frame* FindPopularimeter(const QByteArray& EMail) const;
  // Appends a frame with the tag's conversion settings.
  TID3v2Frame* Adopt(std::unique_ptr<TID3v2Frame> Frame);
  // The setters' rule: the found frame is deleted when Delete is set and returned otherwise;
  // without one a new frame of Kind is appended, unless Delete is set. Null when deleted.
  TID3v2Frame* FrameToFill(TID3v2Frame* Found, TFrameIDs Kind, bool Delete);
  QString GetCommentLyrics(TID3v2FrameTypes Type, const QByteArray& Language, const QString& Description) const;
  void SetCommentLyrics(TID3v2FrameTypes Type, const QByteArray& Language, const QString& Description,
                        const QString& Value);
  // FrameToFill for a popularimeter; Owner receives the owner to write into it.
  TID3v2Frame* PopularimeterToFill(const QByteArray& EMail, bool Delete, QByteArray& Owner);
  std::vector<TID3v2Frame*> FramesOfType(TID3v2FrameTypes Type) const;
  std::vector<TFrameIDs> AllowedFrames(TFrameIDs First, TFrameIDs Last) const;

  std::vector<std::unique_ptr<TID3v2Frame>> Frames;
  bool fExists = false;
  TID3Version fVersion;
  bool fFlgUnsynch = false;
  bool fFlgCompression = false;
  bool fFlgExtended = false;
  bool fFlgExperimental = false;
  bool fFlgFooterPresent = false;
  bool fFlgUnknown = false;
  quint32 fPaddingSize = 0;
  quint32 fTagSize = 0;
  quint32 fDataSize = 0;
  bool fUsePadding = false;
  bool fUseClusteredPadding = true;
  QString fFilename;
  bool fAlwaysWriteUnicode = false;
  bool fAutoCorrectCodepage = false;
  TCodePage fCharCode = DefaultCharCode();
};

}  // namespace tagwright
