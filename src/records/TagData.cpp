#include "records/TagData.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <optional>
#include <utility>

#include "formats/ByteReader.h"
#include "formats/CodePage.h"
#include "formats/ID3Genres.h"
#include "formats/ID3v1Tag.h"
#include "formats/ID3v2Tag.h"
#include "formats/OggVorbis.h"
#include "formats/WMAfile.h"
#include "support/ExceptionUtil.h"
#include "support/FileUtil.h"
#include "support/Language.h"
#include "support/StagedFile.h"
#include "support/FileName.h"

namespace tagwright {

namespace {

// A step of a tag rewrite, as the message of its failure names it.
constexpr TBilingualText kWriteID3v1{u"записать тег ID3v1", u"write the ID3v1 tag"};
constexpr TBilingualText kWriteID3v2{u"записать тег ID3v2", u"write the ID3v2 tag"};
constexpr TBilingualText kRemoveID3v1{u"удалить тег ID3v1", u"remove the ID3v1 tag"};
constexpr TBilingualText kRemoveID3v2{u"удалить тег ID3v2", u"remove the ID3v2 tag"};

// The text a failed tag write left in Mp3LastError, or a general one when it left none, so that
// no failure goes unreported.
EError TagWriteError(const TBilingualText& What, const QString& FileName) {
  const QString reason = Mp3LastError().isEmpty() ? UserText(QStringLiteral("Библиотека тегов не назвала причину."),
                                                             QStringLiteral("The tag library gave no reason."))
                                                  : Mp3LastError();
  return EError(UserText(QStringLiteral("Не удалось %1 файла \"%2\". %3"), QStringLiteral("Cannot %1 of \"%2\". %3"))
                    .arg(What.ForUser(), FileName, reason),
                {FileName});
}

// An ID3v2 tag whose stated end lies inside the ID3v1 tag (a file that is little but tags, or a
// damaged size): stripping either would cut into the other, so such a file is left as it is.
void CheckTagsApart(QIODevice& Device, const QString& FileName) {
  const qint64 size = Device.size();
  char mark[3] = {};
  if (size < 128 || ReadAt(Device, size - 128, mark, 3) != 3 || QByteArrayView(mark, 3) != "TAG") return;
  TID3v2Tag v2;
  v2.ReadHeader(Device);
  if (v2.Exists() && qint64(v2.Size()) > size - 128)
    throw EError(UserText(QStringLiteral("Не удалось перезаписать теги файла \"%1\". Его тег ID3v2 заходит на тег ID3v1; "
                                         "файл оставлен как есть."),
                          QStringLiteral("Cannot rewrite the tags of \"%1\". Its ID3v2 tag runs into its ID3v1 tag; the "
                                         "file is left as it is."))
                     .arg(FileName),
                 {FileName});
}

// The Vorbis comment fields a snapshot keeps.
constexpr std::pair<QString TTagOGG::*, TVorbisField> kOggFields[] = {
    {&TTagOGG::Title, vfTitle},     {&TTagOGG::Artist, vfArtist},       {&TTagOGG::Album, vfAlbum},
    {&TTagOGG::Year, vfYear},       {&TTagOGG::Track, vfTrack},         {&TTagOGG::Genre, vfGenre},
    {&TTagOGG::Performer, vfPerformer}, {&TTagOGG::Description, vfDescription}, {&TTagOGG::Comment, vfComment},
    {&TTagOGG::Fade, vfFade},
};

// A comment rewrite that failed leaves a message that names the file and says why.
void CheckOggSaved(bool Saved, const QString& FileName) {
  if (!Saved) throw EError(OggLastError(), {FileName});
}

// Tags stacked at the start of a file beyond this many are taken for damage, not tags.
constexpr int kMostStackedTags = 16;

// A removal that finds no tag has nothing to do; any other failure stops the edit, since writing
// on over a tag that is still there would mix the old tag with the new one.
void CheckRemoved(TMP3Error Result, const TBilingualText& What, const QString& FileName) {
  if (Result != MP3ERR_None && Result != ID3ERR_NoTag) throw TagWriteError(What, FileName);
}

std::optional<TFileTime> TimeToKeep(const QString& FileName, bool Preserve) {
  if (!Preserve) return std::nullopt;
  const TFileTime time = TFileUtil::GetFileCreateTime(FileName);
  if (time.IsNull()) return std::nullopt;
  return time;
}

// Runs Edit over a staged view of FileName and commits it, keeping the modification time when
// asked; a failure at any step is reported, leaves the file as it was, and is answered.
template <class TEdit>
std::optional<TTagWriteFailure> EditFile(const QString& FileName, bool PreserveFileTimeStamp, TEdit&& Edit) {
  int systemError = 0;
  try {
    if (!TFileUtil::FileExists(FileName))
      throw EError(UserText(QStringLiteral("Не удалось записать теги файла \"%1\". Файла больше нет."),
                            QStringLiteral("Cannot write the tags of \"%1\". The file no longer exists."))
                       .arg(FileName),
                   {FileName});
    const std::optional<TFileTime> keep = TimeToKeep(FileName, PreserveFileTimeStamp);
    TStagedFile file(FileName);
    if (!file.open(QIODevice::ReadWrite)) {
      systemError = errno;
      throw EError(file.ErrorText(), {FileName});
    }
    Edit(static_cast<QIODevice&>(file));
    if (!file.Commit(keep)) {
      systemError = errno;
      throw EError(file.ErrorText(), {FileName});
    }
  } catch (const std::exception& error) {
    ExceptionUtil().Show(error);
    const auto* own = dynamic_cast<const EError*>(&error);
    return TTagWriteFailure{own ? own->Message() : QString::fromUtf8(error.what()), systemError};
  }
  return std::nullopt;
}

}  // namespace

QString CleanTagText(const QString& Text) {
  QByteArray bytes = EncodeCodePage(Text, 0);
  bytes.removeIf([](char c) { return uchar(c) < 32; });
  // The whole text at once, so that the two bytes of a character in a double-byte code page
  // stay one character.
  return DecodeCodePage(bytes, 0);
}

int TTagID31::GetGenreCount() { return kID3GenreCount; }

QString TTagID31::GetGenreName(quint8 GenreID) { return ID3GenreName(GenreID); }

int TTagID31::GetGenreIndex(const QString& Genre) {
  for (int i = 0; i < kID3GenreCount; ++i)
    if (ID3GenreName(i) == Genre) return i;
  return -1;
}

quint8 TTagID31::GetGenreIndexByte(const QString& Genre) {
  const int index = GetGenreIndex(Genre);
  return index < 0 ? 0 : quint8(index);
}

void TTagData::Clear() {
  TagType = tagUnknown;
  FFileName.clear();
  isLoaded = false;
  ID31.Clear();
  ID32.Clear();
  OGG.Clear();
  WMA.Clear();
  Intro = 0;
  Outro = 0;
}

void TTagData::SetFileName(const QString& FileName) {
  const QString extension = QFileInfo(FileName).suffix().toLower();
  if (extension == QLatin1String("mp3"))
    TagType = tagID3;
  else if (extension == QLatin1String("ogg"))
    TagType = tagOgg;
  else if (extension == QLatin1String("wma"))
    TagType = tagWMA;
}

void TTagData::LoadFromFile(const QString& FileName, bool ForceReload) {
  if (!ForceReload && isLoaded) return;
  try {
    Clear();
    SetFileName(FileName);
    if (TagType == tagUnknown) return;
    isLoaded = true;
    TReadOnlyFile file;
    // A file that does not open has no tags to find; writing one reports its own failure.
    if (file.Open(FileName)) ReadTags(file);
  } catch (const std::exception& error) {
    ExceptionUtil().Show(error);
    Clear();
  }
}

void TTagData::LoadFromDevice(QIODevice& Device) {
  const TTagDataType kind = TagType;
  Clear();
  TagType = kind;
  if (TagType == tagUnknown) return;
  isLoaded = true;
  ReadTags(Device);
}

void TTagData::ReadTags(QIODevice& Device) {
  if (TagType == tagOgg) {
    TOggVorbis ogg;
    if (!ogg.LoadFromDevice(Device, true) || !ogg.IsValidTag()) return;
    OGG.Exists = true;
    for (const auto& [text, field] : kOggFields) OGG.*text = CleanTagText(ogg.Field(field));
    return;
  }
  if (TagType == tagWMA) {
    TWMAfile wma;
    if (!wma.ReadFromDevice(Device) || !wma.Valid()) return;
    WMA = TTagWMA{true,
                  CleanTagText(wma.Title()),
                  CleanTagText(wma.Artist()),
                  CleanTagText(wma.Album()),
                  CleanTagText(wma.Year()),
                  CleanTagText(wma.Track()),
                  CleanTagText(wma.Genre()),
                  CleanTagText(wma.Comment())};
    return;
  }
  TID3v1Tag v1;
  if (v1.ReadFromStream(Device) == MP3ERR_None && v1.Exists()) {
    ID31.Exists = true;
    ID31.Title = CleanTagText(v1.GetTitle());
    ID31.Artist = CleanTagText(v1.GetArtist());
    ID31.Album = CleanTagText(v1.GetAlbum());
    ID31.Year = CleanTagText(DecodeCodePage(v1.GetYear(), 0));
    ID31.Genre = CleanTagText(v1.GetGenre());
    ID31.Track = CleanTagText(v1.GetTrack());
    ID31.Comment = CleanTagText(v1.GetComment());
  }
  TID3v2Tag v2;
  v2.ReadFromStream(Device);
  if (v2.Exists()) {
    ID32.Exists = true;
    ID32.Title = CleanTagText(v2.Title());
    ID32.Artist = CleanTagText(v2.Artist());
    ID32.Album = CleanTagText(v2.Album());
    ID32.Year = CleanTagText(v2.Year());
    ID32.Track = CleanTagText(v2.Track());
    ID32.Genre = CleanTagText(v2.Genre());
    ID32.Composer = CleanTagText(v2.Composer());
    ID32.Encoder = CleanTagText(v2.Encoder());
    ID32.Language = CleanTagText(v2.Language());
    ID32.Link = CleanTagText(v2.Link());
    ID32.Copyright_Intro = CleanTagText(v2.Copyright());
    ID32.Comment_Fade = CleanTagText(v2.Comment());
  }
}

void TTagData::SaveToDevice(QIODevice& Device) const {
  const auto* staged = dynamic_cast<const TStagedFile*>(&Device);
  const QString name = staged ? staged->FileName() : QString();
  if (TagType == tagOgg) {
    TOggVorbis ogg;
    if (OGG.Exists) {
      // The file's own items and vendor stay where the snapshot has no field for them.
      ogg.LoadFromDevice(Device, true);
      for (const auto& [text, field] : kOggFields) ogg.SetField(field, OGG.*text);
    }
    CheckOggSaved(OGG.Exists ? ogg.SaveTag(Device) : ogg.ClearTag(Device), name);
    return;
  }
  if (TagType != tagID3) return;
  CheckTagsApart(Device, name);

  Mp3LastError().clear();
  TID3v1Tag v1;
  if (ID31.Exists) {
    v1.ReadFromStream(Device);
    v1.SetArtist(ID31.Artist);
    v1.SetTitle(ID31.Title);
    v1.SetAlbum(ID31.Album);
    v1.SetYear(EncodeCodePage(ID31.Year, 0).left(4));
    v1.SetGenre(ID31.Genre);
    v1.SetComment(ID31.Comment);
    v1.SetTrack(ID31.Track);
    if (v1.WriteToStream(Device) != MP3ERR_None) throw TagWriteError(kWriteID3v1, name);
  } else {
    CheckRemoved(v1.RemoveFromStream(Device), kRemoveID3v1, name);
  }

  Mp3LastError().clear();
  TID3v2Tag v2;
  if (ID32.Exists) {
    v2.ReadFromStream(Device);
    v2.SetTitle(ID32.Title);
    v2.SetArtist(ID32.Artist);
    v2.SetAlbum(ID32.Album);
    v2.SetYear(ID32.Year);
    v2.SetTrack(ID32.Track);
    v2.SetGenre(ID32.Genre);
    v2.SetComposer(ID32.Composer);
    v2.SetEncoder(ID32.Encoder);
    v2.SetLanguage(ID32.Language);
    v2.SetLink(ID32.Link);
    v2.SetCopyright(ID32.Copyright_Intro);
    v2.SetComment(ID32.Comment_Fade);
    // A tag left with no frame at all would have to be written with a blank title, which players
    // show in place of the file's name: there is nothing to keep, so the tag goes.
    if (v2.GetAllFrames().empty())
      CheckRemoved(v2.RemoveFromStream(Device), kRemoveID3v2, name);
    else if (v2.WriteToStream(Device) != MP3ERR_None)
      throw TagWriteError(kWriteID3v2, name);
  } else {
    CheckRemoved(v2.RemoveFromStream(Device), kRemoveID3v2, name);
  }
}

void TTagData::DeleteFromDevice(QIODevice& Device, const QString& FileName) {
  Clear();
  SetFileName(FileName);
  if (ReadOnlyTag()) return;
  isLoaded = true;
  ReadTags(Device);
  ID31.Exists = false;
  ID32.Exists = false;
  OGG.Exists = false;
  if (TagType == tagID3)
    StripDevice(Device, FileName, false);
  else
    SaveToDevice(Device);
}

void TTagData::StripDevice(QIODevice& Device, const QString& FileName, bool KeepID3v2Space) {
  CheckTagsApart(Device, FileName);
  CheckRemoved(TID3v1Tag().RemoveFromStream(Device), kRemoveID3v1, FileName);
  // A file may carry several ID3v2 tags, one behind the other: every one of them goes.
  qint64 space = 0;
  for (int i = 0; i < kMostStackedTags; ++i) {
    const qint64 before = Device.size();
    const TMP3Error removed = TID3v2Tag().RemoveFromStream(Device);
    if (removed == ID3ERR_NoTag) break;
    CheckRemoved(removed, kRemoveID3v2, FileName);
    if (i == 0) space = before - Device.size();
  }
  if (KeepID3v2Space && space > 0 && !ReplaceDeviceRange(Device, 0, 0, TID3v2Tag::EmptyTag(space)))
    throw EError(UserText(QStringLiteral("Не удалось перезаписать теги файла \"%1\". Файл не принял изменение."),
                          QStringLiteral("Cannot rewrite the tags of \"%1\". The file refused the edit."))
                     .arg(FileName),
                 {FileName});
}

void TTagData::SaveToFile(const QString& FileName, bool PreserveFileTimeStamp) {
  // Snapshots of other kinds write nothing, and so need not open the file at all.
  if (!TFileUtil::FileExists(FileName) || ReadOnlyTag()) return;
  EditFile(FileName, PreserveFileTimeStamp, [this](QIODevice& Device) { SaveToDevice(Device); });
}

void TTagData::DeleteFromFile(const QString& FileName, bool PreserveFileTimeStamp) {
  Clear();
  SetFileName(FileName);
  // Like writing a snapshot without tags; a file of another kind is not even opened.
  if (!TFileUtil::FileExists(FileName) || ReadOnlyTag()) {
    LoadFromFile(FileName, true);
    return;
  }
  EditFile(FileName, PreserveFileTimeStamp, [this, &FileName](QIODevice& Device) { DeleteFromDevice(Device, FileName); });
}

std::optional<TTagWriteFailure> TTagData::RewriteFile(const QString& FileName, bool PreserveFileTimeStamp) {
  return EditFile(FileName, PreserveFileTimeStamp, [this, &FileName](QIODevice& Device) { RewriteDevice(Device, FileName); });
}

void TTagData::RewriteDevice(QIODevice& Device, const QString& FileName) {
  // The strip goes by the target's own kind (an encoder's ".tmp" output has none). When a new
  // ID3v2 tag follows, the old one is emptied rather than cut out, so that the new one can take
  // its space: the file is then written in place, without a copy of the audio.
  TTagData target;
  target.SetFileName(FileName);
  if (target.TagType == tagID3) StripDevice(Device, FileName, TagType == tagID3 && ID32.Exists);
  if (target.TagType == tagOgg) CheckOggSaved(TOggVorbis().ClearTag(Device), FileName);
  SaveToDevice(Device);
}

bool TTagData::HasTag() const {
  switch (TagType) {
    case tagID3: return ID32.Exists || ID31.Exists;
    case tagOgg: return OGG.Exists;
    case tagWMA: return WMA.Exists;
    default: return false;
  }
}

bool TTagData::HasNonEmptyTag() const {
  return HasTag() && !(GetArtist().isEmpty() && GetAlbum().isEmpty() && GetYear().isEmpty() &&
                       GetGenre().isEmpty() && GetComposer().isEmpty());
}

void TTagData::SetIntroText(const QString& Text) {
  if (TagType == tagID3) {
    ID32.Copyright_Intro = Text;
    ID32.Exists = ID32.Exists || HasIntro;
  } else if (TagType == tagOgg) {
    OGG.Intro = Text;
    OGG.Exists = OGG.Exists || HasIntro;
  }
}

void TTagData::EncodeIntroData() {
  QString text;
  // Tenths, rounded half to even as the intro texts have always been written.
  const auto mark = [&text](const char* Name, double Seconds) {
    if (float(Seconds) != 0.0f)
      text += QLatin1Char(' ') + QLatin1String(Name) + QString::number(qint64(std::nearbyint(Seconds * 10)));
  };
  mark("IT", Intro);
  mark("OT", Outro);
  if (!text.isEmpty()) text = (QStringLiteral("DATA") + text).trimmed();
  SetIntroText(text);
}

namespace {

// An ID3 getter: the ID3v2 text when it is not empty, else the ID3v1 one.
const QString& Either(const QString& V2, const QString& V1) { return V2.isEmpty() ? V1 : V2; }

}  // namespace

QString TTagData::Pick(const QString& Id3, const QString& Ogg, const QString& Wma) const {
  switch (TagType) {
    case tagID3: return Id3;
    case tagOgg: return Ogg;
    case tagWMA: return Wma;
    default: return {};
  }
}

QString TTagData::GetTitle() const { return Pick(Either(ID32.Title, ID31.Title), OGG.Title, WMA.Title); }
QString TTagData::GetArtist() const { return Pick(Either(ID32.Artist, ID31.Artist), OGG.Artist, WMA.Artist); }
QString TTagData::GetAlbum() const { return Pick(Either(ID32.Album, ID31.Album), OGG.Album, WMA.Album); }
QString TTagData::GetYear() const { return Pick(Either(ID32.Year, ID31.Year), OGG.Year, WMA.Year); }
QString TTagData::GetTrack() const { return Pick(Either(ID32.Track, ID31.Track), OGG.Track, WMA.Track); }
QString TTagData::GetGenre() const { return Pick(Either(ID32.Genre, ID31.Genre), OGG.Genre, WMA.Genre); }
QString TTagData::GetComment() const { return Pick(Either(ID32.Comment_Fade, ID31.Comment), OGG.Comment, WMA.Comment); }
QString TTagData::GetIntroString() const { return Pick(ID32.Copyright_Intro, OGG.Intro, QString()); }
QString TTagData::GetFadeString() const { return Pick(ID32.Comment_Fade, OGG.Fade, QString()); }
QString TTagData::GetComposer() const { return Pick(ID32.Exists ? ID32.Composer : QString(), QString(), QString()); }
QString TTagData::GetEncoder() const { return Pick(ID32.Exists ? ID32.Encoder : QString(), QString(), QString()); }
QString TTagData::GetLanguage() const { return Pick(ID32.Exists ? ID32.Language : QString(), QString(), QString()); }
QString TTagData::GetLink() const { return Pick(ID32.Exists ? ID32.Link : QString(), QString(), QString()); }
QString TTagData::GetCopyright() const { return Pick(ID32.Exists ? ID32.Copyright_Intro : QString(), QString(), QString()); }

QString TTagData::GetArtistTitle() const {
  const QString artist = GetArtist();
  const QString title = GetTitle();
  if (!artist.isEmpty() && !title.isEmpty()) return artist + QStringLiteral(" - ") + title;
  return artist.isEmpty() ? title : artist;
}

}  // namespace tagwright
