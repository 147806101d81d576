#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>
#include <QtGlobal>

#include "formats/CodePage.h"
#include "formats/MP3Error.h"

namespace tagwright {

// The frame kinds this library knows, in the order of the table in ID3v2Frame.cpp, which gives
// each its identifier in versions 2.2, 2.3 and 2.4 and its description.
enum TFrameIDs : int {
  IDv2_UNKNOWN,
  IDv2_MP3FileUtilsExperimental,
  IDv2_ARTIST,
  IDv2_TITEL,
  IDv2_ALBUM,
  IDv2_YEAR,
  IDv2_GENRE,
  IDv2_TRACK,
  IDv2_COMPOSER,
  IDv2_ORIGINALARTIST,
  IDv2_COPYRIGHT,
  IDv2_ENCODEDBY,
  IDv2_LANGUAGES,
  IDv2_SOFTWARESETTINGS,
  IDv2_MEDIATYPE,
  IDv2_LENGTH,
  IDv2_PUBLISHER,
  IDv2_ORIGINALFILENAME,
  IDv2_ORIGINALLYRICIST,
  IDv2_ORIGINALRELEASEYEAR,
  IDv2_ORIGINALALBUMTITEL,
  IDv2_BPM,
  IDv2_PLAYLISTDELAY,
  IDv2_FILETYPE,
  IDv2_INITIALKEY,
  IDv2_BANDACCOMPANIMENT,
  IDv2_CONDUCTORREFINEMENT,
  IDv2_INTERPRETEDBY,
  IDv2_PARTOFASET,
  IDv2_ISRC,
  IDv2_CONTENTGROUPDESCRIPTION,
  IDv2_SUBTITLEREFINEMENT,
  IDv2_LYRICIST,
  IDv2_FILEOWNER,
  IDv2_INTERNETRADIONAME,
  IDv2_INTERNETRADIOOWNER,
  IDv2_ENCODINGTIME,
  IDv2_RECORDINGTIME,
  IDv2_RELEASETIME,
  IDv2_TAGGINGTIME,
  IDv2_MUSICIANCREDITLIST,
  IDv2_MOOD,
  IDv2_PRODUCEDNOTICE,
  IDv2_ALBUMSORTORDER,
  IDv2_PERFORMERSORTORDER,
  IDv2_TITLESORTORDER,
  IDv2_SETSUBTITLE,
  IDv2_USERDEFINEDTEXT,
  IDv2_AUDIOFILEURL,
  IDv2_ARTISTURL,
  IDv2_AUDIOSOURCEURL,
  IDv2_COMMERCIALURL,
  IDv2_COPYRIGHTURL,
  IDv2_PUBLISHERSURL,
  IDv2_RADIOSTATIONURL,
  IDv2_PAYMENTURL,
  IDv2_PICTURE,
  IDv2_LYRICS,
  IDv2_COMMENT,
  IDv2_RATING,
  IDv2_USERDEFINEDURL,
  IDv2_RECOMMENDEDBUFFERSIZE,
  IDv2_PLAYCOUNTER,
  IDv2_AUDIOENCRYPTION,
  IDv2_EVENTTIMINGCODES,
  IDv2_EQUALIZATION,
  IDv2_GENERALOBJECT,
  IDv2_LINKEDINFORMATION,
  IDv2_MUSICCDID,
  IDv2_MPEGLOOKUPTABLE,
  IDv2_REVERB,
  IDv2_VOLUMEADJUSTMENT,
  IDv2_SYNCHRONIZEDLYRICS,
  IDv2_SYNCEDTEMPOCODES,
  IDv2_UNIQUEFILEID,
  IDv2_COMMERCIALFRAME,
  IDv2_ENCRYPTIONMETHODREGISTRATION,
  IDv2_GROUPIDREGISTRATION,
  IDv2_OWNERSHIP,
  IDv2_PRIVATE,
  IDv2_POSITIONSYNCHRONISATION,
  IDv2_TERMSOFUSE,
  IDv2_SEEKPOINTINDEX,
  IDv2_SEEKFRAME,
  IDv2_SIGNATURE,
  IDv2_INVOLVEDPEOPLE,
  IDv2_ENCRYPTEDMETAFRAME,
  IDv2_RECORDINGDATES,
  IDv2_DATE,
  IDv2_TIME,
  IDv2_SIZE,
  IDv2_FADE,
};
inline constexpr int kFrameKindCount = IDv2_FADE + 1;

enum TID3v2FrameTypes : int {
  FT_INVALID,
  FT_UNKNOWN,
  FT_TextFrame,
  FT_CommentFrame,
  FT_LyricFrame,
  FT_UserDefinedURLFrame,
  FT_PictureFrame,
  FT_PopularimeterFrame,
  FT_URLFrame,
};

// What joins the values of a text frame that holds several: "/" is how version 2.3 text frames
// list several artists, composers or lyricists, so a version 2.3 reader (and a rewrite, which
// writes version 2.3 tags) keeps them apart where a version 2.4 tag had separate values.
inline constexpr QChar kTextValueSeparator = u'/';

// The identifier of a frame kind in a tag of major version 2, 3 or 4: empty when that version
// has no such frame ("---" in the table) or for any other version.
QByteArray FrameIdentifier(TFrameIDs ID, quint8 Version);
// The frame kind of an identifier in a version; IDv2_UNKNOWN when the table has none.
TFrameIDs FrameKindOf(QByteArrayView Identifier, quint8 Version);
// True when Identifier has exactly 3 (version 2.2) or 4 characters, each A-Z or 0-9.
bool IsValidFrameIdentifier(QByteArrayView Identifier, quint8 Version);

// ID3 unsynchronisation, for frames and for whole version 2.2 and 2.3 tags: a 0 byte goes after
// every FF that is followed by 0 or by a byte of E0 or above, and after a final FF. Inserted, when
// given, tells whether any byte was inserted.
QByteArray Unsynchronise(QByteArrayView Bytes, bool* Inserted = nullptr);
// The reverse: every pair FF 00 becomes FF.
QByteArray Resynchronise(QByteArrayView Bytes);

// The synchsafe integers of tag and version 2.4 frame headers: 7 bits a byte, most significant
// first.
quint32 DecodeSynchsafe(QByteArrayView FourBytes);
QByteArray EncodeSynchsafe(quint32 Value);

// How a version 2.4 tag states the sizes of its frames: synchsafe, as the format asks, or as plain
// big-endian numbers, as some widely used writers did. Frames are always written synchsafe; the
// other versions have one way only.
enum class TFrameSizes { Synchsafe, Plain };
// Which way the version 2.4 frames in Frames (what follows the tag's header and extended header)
// state their sizes, decided for the whole tag. Plain only when the synchsafe reading cannot be
// right (a size byte with its top bit set, or a step that lands on something that is neither a
// frame nor padding up to the end) while the plain reading steps from frame to frame exactly to
// the padding or the end.
TFrameSizes FrameSizesOf(QByteArrayView Frames);

// One frame of an ID3v2 tag: its header and content bytes, and the typed getters and setters of
// each content layout (text, comment and lyrics, URLs, picture, popularimeter). Getters never
// fail: malformed content reads as empty values. A compressed frame's getters read its content
// inflated, while the frame keeps and writes back its stored bytes until a setter replaces them;
// an encrypted frame, or one whose compressed data does not inflate, reads as empty. Text in the
// 8-bit encoding is converted with the system's code page, or with CharCode when
// AutoCorrectCodepage is set.
class TID3v2Frame {
public:
  // An identifier that is not valid for the version becomes "XXX" (2.2) or "XXXX".
  TID3v2Frame(QByteArrayView ID, quint8 Version);

  // Reads the rest of the header and the content; the tag has read the identifier already and
  // tells how a version 2.4 tag states its frame sizes. MP3ERR_SRead when the stream ends early
  // (the frame then holds what was read).
  TMP3Error ReadFromStream(QIODevice& Stream, TFrameSizes Sizes = TFrameSizes::Synchsafe);
  // Write header and content; the second one unsynchronised (version 2.4 tags with the
  // unsynchronisation flag). False when the stream took fewer bytes.
  bool WriteToStream(QIODevice& Stream);
  bool WriteUnsyncedToStream(QIODevice& Stream);

  TID3v2FrameTypes FrameType() const;
  QString FrameTypeDescription() const;
  const QByteArray& FrameIDString() const { return fIDString; }
  TFrameIDs FrameID() const;
  quint8 Version() const { return fVersion; }

  bool FlagTagAlterPreservation() const;
  bool FlagFileAlterPreservation() const;
  bool FlagReadOnly() const;
  bool FlagCompression() const;
  bool FlagEncryption() const;
  bool FlagGroupingIndentity() const;
  bool FlagUnsynchronisation() const;
  bool FlagDataLengthIndicator() const;
  bool FlagUnknownStatus() const;
  bool FlagUnknownEncoding() const;
  void SetFlagGroupingIndentity(bool Value);

  quint8 GroupID() const { return fGroupID; }
  void SetGroupID(quint8 Value) { fGroupID = Value; }
  qsizetype DataSize() const { return fData.size(); }

  bool AlwaysWriteUnicode() const { return fAlwaysWriteUnicode; }
  void SetAlwaysWriteUnicode(bool Value) { fAlwaysWriteUnicode = Value; }
  const TCodePage& CharCode() const { return fCharCode; }
  void SetCharCode(const TCodePage& Value) { fCharCode = Value; }
  bool AutoCorrectCodepage() const { return fAutoCorrectCodepage; }
  void SetAutoCorrectCodepage(bool Value) { fAutoCorrectCodepage = Value; }

  // Several values (version 2.4 separates them with terminators, and so do some version 2.3
  // writers) read as one text, joined with kTextValueSeparator; empty values are left out.
  QString GetText() const;
  void SetText(const QString& Value);

  QString GetCommentsLyrics(QByteArray& Language, QString& Description) const;
  void SetCommentsLyrics(const QByteArray& Language, const QString& Description, const QString& Value);

  QByteArray GetUserdefinedURL(QString& Description) const;
  void SetUserdefinedURL(const QString& Description, const QByteArray& URL);

  QByteArray GetURL() const;
  void SetURL(const QByteArray& Value);

  bool GetPicture(QByteArray& Mime, quint8& PicType, QString& Description, QIODevice& PictureData) const;
  void SetPicture(const QByteArray& Mime, quint8 PicType, const QString& Description, QIODevice& PictureData);

  quint8 GetRating(QByteArray& UserEMail) const;
  void SetRating(const QByteArray& UserEMail, quint8 Value);
  quint32 GetPersonalPlayCounter(QByteArray& UserEMail) const;
  void SetPersonalPlayCounter(const QByteArray& UserEMail, quint32 Value);

  // The raw content, as read (without group byte and data length indicator; a frame that is
  // compressed or encrypted keeps them, and its content as stored).
  void GetData(QIODevice& Data) const;
  void SetData(QIODevice& Data);

private:
  // The bytes that follow the header: group byte (parsable frames with the grouping flag), content.
  QByteArray Body() const;
  // What the getters read: the content, or a compressed frame's content inflated (empty when it
  // cannot be read).
  const QByteArray& Readable() const { return fParsable ? fData : fInflated; }
  // A compressed frame's group byte and inflated content, from its stored bytes.
  void UnpackCompressed();
  // Every content setter's end: the new content is plain, so the flags that described the old one
  // go, and the header states its size.
  void StoreContent(QByteArray Content);

  quint8 fVersion;
  QByteArray fIDString;
  mutable TFrameIDs fID = IDv2_UNKNOWN;
  mutable bool fIDKnown = false;
  QByteArray fHeader;
  QByteArray fData;
  QByteArray fInflated;
  quint8 fGroupID = 0;
  qint32 fDataLength = 0;
  bool fAlwaysWriteUnicode = false;
  bool fAutoCorrectCodepage = false;
  TCodePage fCharCode = DefaultCharCode();
  bool fParsable = true;
};

}  // namespace tagwright
