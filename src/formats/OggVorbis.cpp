#include "formats/OggVorbis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "formats/ChannelMode.h"
#include "formats/MPEGaudio.h"
#include "formats/TagFile.h"
#include "support/StagedFile.h"

namespace tagwright {

namespace {

// Identification header, the first packet, little-endian:
//
//   0 0x01 "vorbis"   7 version (32)   11 channels (8)   12 sample rate (32)
//   16 maximal bit rate (32)   20 nominal bit rate (32)   24 minimal bit rate (32)
//   28 block sizes (8)   29 framing (8)
constexpr qint64 kIdentificationSize = 30;
constexpr std::string_view kIdentificationId("\x01vorbis", 7);

// The last page is looked for in this much of the end of the file (50 blocks of 492 bytes and
// the 10 by which they overlap); a page further away gives no sample count.
constexpr qint64 kLastPageSearch = 50 * 492 + 10;
// A comment packet that goes on over several pages is gathered up to this size.
constexpr qint64 kMostCommentBytes = qint64(16) << 20;

// By TVorbisField.
constexpr std::array<const char*, kVorbisFieldCount> kFieldNames{
    "TITLE",   "ARTIST",  "PERFORMER", "ALBUM",    "TRACKNUMBER", "DATE", "GENRE", "COMMENT",  "DESCRIPTION",
    "FADE",    "COMPOSER", "ENCODER",  "PUBLISHER", "LYRICIST",   "LANGUAGE", "LINK", "COPYRIGHT",
};

bool Fail(const QString& Message) {
  OggLastError() = Message;
  return false;
}

QString CannotWrite(const QIODevice& Device, const QString& Reason) {
  return UserText(QStringLiteral("Не удалось записать комментарий Vorbis %1: %2 Файл оставлен как есть."),
                  QStringLiteral("Cannot write the Vorbis comment of %1: %2 The file is left as it is."))
      .arg(DeviceName(Device), Reason);
}

// The same for a reason the message gives in each language.
QString CannotWrite(const QIODevice& Device, const QString& Russian, const QString& English) {
  return CannotWrite(Device, UserText(Russian, English));
}

TVorbisHeader ParseIdentification(const TByteView& Bytes) {
  TVorbisHeader h;
  h.BitstreamVersion = Bytes.LE32(7);
  h.ChannelMode = Bytes.U8(11);
  h.SampleRate = Bytes.LE32(12);
  h.BitRateMaximal = qint32(Bytes.LE32(16));
  h.BitRateNominal = qint32(Bytes.LE32(20));
  h.BitRateMinimal = qint32(Bytes.LE32(24));
  h.BlockSize = Bytes.U8(28);
  h.StopFlag = Bytes.U8(29);
  return h;
}

// The comment packet that starts the second page, gathered over the pages it runs on. Leaves
// Info without a comment when the pages are not there whole or belong to another stream.
void ReadComment(QIODevice& Device, TOggFileInfo& Info) {
  const auto second = ReadOggHeader(Device, Info.SPagePos);
  if (!second || second->Serial != Info.FPage.Serial || (second->TypeFlag & TOggHeader::kContinued)) return;
  Info.SPage = *second;
  QByteArray packet;
  TOggHeader page = *second;
  qint64 pagePos = Info.SPagePos;
  for (bool firstPage = true;; firstPage = false) {
    const std::optional<qsizetype> end = page.FirstPacketEnd();
    const qint64 size = end ? page.SegmentsSize(*end + 1) : page.BodySize();
    const QByteArray part = ReadBytesAt(Device, pagePos + page.HeaderSize(), size);
    if (part.size() != size || packet.size() + size > kMostCommentBytes) return;
    packet += part;
    if (end) {
      Info.CommentOnSecondPage = firstPage;
      break;
    }
    pagePos += page.PageSize();
    const auto next = ReadOggHeader(Device, pagePos);
    if (!next || next->Serial != Info.FPage.Serial || !(next->TypeFlag & TOggHeader::kContinued)) return;
    page = *next;
  }
  Info.HasComment = Info.Tag.Read(TByteView(packet));
  Info.CommentPacket = packet;
}

// The granule position of the last page: the stream's length in samples. A page that ends no
// packet states none and is passed over.
qint64 LastGranule(QIODevice& Device, qint64 FileSize) {
  const qint64 from = std::max<qint64>(0, FileSize - kLastPageSearch);
  const QByteArray tail = ReadBytesAt(Device, from, FileSize - from);
  const TByteView view(tail);
  for (qsizetype pos = tail.lastIndexOf("OggS"); pos >= 0; pos = pos > 0 ? tail.lastIndexOf("OggS", pos - 1) : -1) {
    const auto page = ParseOggHeader(view, pos);
    if (page && page->AbsolutePosition != TOggHeader::kNoGranule && qint64(page->AbsolutePosition) >= 0)
      return qint64(page->AbsolutePosition);
  }
  return 0;
}

// The reading pass: the first page with the identification header (after an optional ID3v2
// tag), the comment that starts the second page, and the sample count from the last page.
// False when the stream is not Ogg Vorbis.
bool ReadPass(QIODevice& Device, TOggFileInfo& Info) {
  Info = TOggFileInfo{};
  Info.FileSize = Device.size();
  TID3v2 id3;
  if (!id3.ReadFromDevice(Device, Info.FileSize)) return false;
  Info.ID3v2Size = id3.Size();
  const auto first = ReadOggHeader(Device, Info.ID3v2Size);
  if (!first || first->BodySize() < kIdentificationSize) return false;
  Info.FPage = *first;
  const QByteArray identification = ReadBytesAt(Device, Info.ID3v2Size + first->HeaderSize(), kIdentificationSize);
  const TByteView bytes(identification);
  if (bytes.Size() != kIdentificationSize || !bytes.Matches(0, kIdentificationId)) return false;
  Info.Parameters = ParseIdentification(bytes);
  Info.SPagePos = Info.ID3v2Size + first->PageSize();
  ReadComment(Device, Info);
  Info.Samples = LastGranule(Device, Info.FileSize);
  return true;
}

}  // namespace

QString VorbisFieldName(TVorbisField Field) { return QString::fromLatin1(kFieldNames[Field]); }

QString& OggLastError() {
  thread_local QString text;
  return text;
}

void TOggVorbis::ResetData() {
  FFileSize = 0;
  FChannelModeID = 0;
  FSampleRate = 0;
  FBitRateNominal = 0;
  FSamples = 0;
  FID3v2Size = 0;
  FVendor.clear();
  ClearSnapshotFields();
}

void TOggVorbis::ClearSnapshotFields() {
  // The fields past the snapshot's stay: a ClearTag after a LoadOgg keeps their items.
  for (int field = 0; field < kSnapshotFieldCount; ++field) FFields[field].clear();
}

bool TOggVorbis::LoadOgg(const QString& FileName, bool ReadTags) {
  FValidTag = false;
  ResetData();
  QString unreadable;  // a file that cannot be read is simply no Ogg Vorbis file
  const auto read = [this, ReadTags](QIODevice& Device) { return LoadFromDevice(Device, ReadTags) ? MP3ERR_None : ID3ERR_NoTag; };
  return ReadTagFile(FileName, read, unreadable) == MP3ERR_None;
}

bool TOggVorbis::LoadFromDevice(QIODevice& Device, bool ReadTags) {
  FValidTag = false;
  ResetData();
  TOggFileInfo info;
  if (!ReadPass(Device, info)) return false;
  FFileSize = info.FileSize;
  FChannelModeID = info.Parameters.ChannelMode;
  FSampleRate = info.Parameters.SampleRate;
  // Rounded half to even; a rate stated as negative means "not set".
  FBitRateNominal = qint32(std::nearbyint(std::max(info.Parameters.BitRateNominal, 0) / 1000.0));
  FSamples = info.Samples;
  FID3v2Size = info.ID3v2Size;
  if (ReadTags) {
    FValidTag = info.Tag.Count() > 0;
    for (int field = 0; field < kVorbisFieldCount; ++field)
      FFields[field] = info.Tag.GetTag(VorbisFieldName(TVorbisField(field)));
  }
  FVendor = info.Tag.Vendor();
  return true;
}

bool TOggVorbis::SaveTag(const QString& FileName) {
  const auto save = [this](QIODevice& Device) { return SaveTag(Device) ? MP3ERR_None : ID3ERR_Unclassified; };
  return EditTagFile(FileName, save, OggLastError()) == MP3ERR_None;
}

bool TOggVorbis::SaveTag(QIODevice& Device) {
  TOggFileInfo info;
  if (!ReadPass(Device, info))
    return Fail(
        CannotWrite(Device, QStringLiteral("это не файл Ogg Vorbis."), QStringLiteral("it is not an Ogg Vorbis file.")));
  if (!info.HasComment)
    return Fail(CannotWrite(Device, QStringLiteral("вторая страница файла не начинается с заголовка комментария Vorbis."),
                            QStringLiteral("its second page does not start with a Vorbis comment header.")));
  if (!info.Tag.Complete())
    return Fail(CannotWrite(Device, QStringLiteral("заголовок комментария повреждён (его поля выходят за его конец)."),
                            QStringLiteral("its comment header is damaged (its items run past its end).")));
  if (!info.CommentOnSecondPage)
    return Fail(CannotWrite(Device,
                            QStringLiteral("комментарий занимает больше одной страницы, а перезаписывается только "
                                           "комментарий, который кончается на своей странице."),
                            QStringLiteral("its comment goes on over more than one page, and only a comment "
                                           "that ends on its own page is rewritten.")));

  for (int field = 0; field < kVorbisFieldCount; ++field)
    info.Tag.SetTag(VorbisFieldName(TVorbisField(field)), FFields[field]);
  // The new items take the old ones' place; the framing byte and whatever follows it in the
  // packet stay.
  const QByteArray packet = info.Tag.ToBytes() + info.CommentPacket.sliced(info.Tag.ItemsEnd());

  // The second page's segment table: the new packet's segments, then those of the packets after
  // it on the page (the setup header), unchanged.
  const qsizetype end = *info.SPage.FirstPacketEnd();
  QByteArray lacing(packet.size() / 255, char(255));
  lacing += char(packet.size() % 255);
  lacing += info.SPage.LacingValues.sliced(end + 1);
  if (lacing.size() > TOggHeader::kMaxSegments)
    return Fail(CannotWrite(Device, UserText(QStringLiteral("новому комментарию (байт: %1) понадобилось бы записей в "
                                                           "таблице сегментов его страницы: %2, а страница Ogg вмещает "
                                                           "не больше 255."),
                                            QStringLiteral("the new comment (%1 bytes) would need %2 segment-table entries "
                                                           "in its page, more than the 255 an Ogg page can hold."))
                                        .arg(packet.size())
                                        .arg(lacing.size())));
  const qint64 bodyPos = info.SPagePos + info.SPage.HeaderSize();
  const QByteArray body = ReadBytesAt(Device, bodyPos, info.SPage.BodySize());
  if (body.size() != info.SPage.BodySize())
    return Fail(CannotWrite(Device, QStringLiteral("вторая страница файла обрезана."),
                            QStringLiteral("its second page is cut short.")));
  TOggHeader page = info.SPage;
  page.LacingValues = lacing;
  return RebuildFile(Device, SealOggPage(page, packet + body.sliced(info.CommentPacket.size())), info);
}

bool TOggVorbis::RebuildFile(QIODevice& Device, const QByteArray& Page, const TOggFileInfo& Info) {
  if (ReplaceDeviceRange(Device, Info.SPagePos, Info.SPage.PageSize(), Page)) return true;
  if (Device.isWritable()) return Fail(CannotWrite(Device, Device.errorString()));
  return Fail(
      CannotWrite(Device, QStringLiteral("он открыт только для чтения."), QStringLiteral("it is open for reading only.")));
}

bool TOggVorbis::ClearTag(const QString& FileName) {
  ClearSnapshotFields();
  return SaveTag(FileName);
}

bool TOggVorbis::ClearTag(QIODevice& Device) {
  ClearSnapshotFields();
  return SaveTag(Device);
}

QString TOggVorbis::ChannelMode() const { return ChannelModeText(FChannelModeID); }

double TOggVorbis::Duration() const {
  if (FSamples > 0) return FSampleRate > 0 ? double(FSamples) / FSampleRate : 0;
  // Without a last page, the stream's bytes at its nominal bit rate (which covers all channels).
  if (FBitRateNominal > 0 && FChannelModeID > 0) return double(FFileSize - FID3v2Size) / FBitRateNominal / 125;
  return 0;
}

qint32 TOggVorbis::BitRate() const {
  const double duration = Duration();
  if (duration <= 0) return 0;
  const double rate = std::nearbyint(double(FFileSize - FID3v2Size) / duration / 125);
  return qint32(std::min(rate, double(std::numeric_limits<qint32>::max())));
}

bool TOggVorbis::Valid() const {
  return (FChannelModeID == 1 || FChannelModeID == 2) && FSampleRate > 0 && Duration() > 0.1 && BitRate() > 0;
}

}  // namespace tagwright
