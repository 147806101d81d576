// The repair the run applies to a file, on any bytes: read the snapshot, strip every tag, write
// the snapshot back. Whatever the tags hold, the audio between them must come out unchanged.
#include <QBuffer>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "formats/ID3v2Tag.h"
#include "records/TagData.h"
#include "support/ExceptionUtil.h"

namespace {

const QString kName = QStringLiteral("fuzz.mp3");

// The bytes a rewrite must leave alone. The strip takes one ID3v1 tag from the end and every
// ID3v2 tag stacked at the start; writing an ID3v1 tag then replaces a second ID3v1 tag that the
// strip laid bare (a file tagged twice). Between those lies the audio.
QByteArray Audio(const QByteArray& Bytes, bool FirstV1, int MostV2Tags, bool SecondV1) {
  const auto v1At = [&Bytes](qsizetype Start, qsizetype End) {
    return End - Start >= 128 && Bytes.mid(End - 128, 3) == "TAG";
  };
  const auto v2Size = [&Bytes](qsizetype Start, qsizetype End) -> qsizetype {
    QBuffer buffer;
    buffer.setData(Bytes.mid(Start, End - Start));
    buffer.open(QIODevice::ReadOnly);
    tagwright::TID3v2Tag v2;
    v2.ReadFromStream(buffer);
    return v2.Exists() ? std::min<qsizetype>(v2.Size(), End - Start) : 0;
  };
  qsizetype start = 0, end = Bytes.size();
  if (FirstV1 && v1At(start, end)) end -= 128;
  for (int i = 0; i < MostV2Tags; ++i) {
    const qsizetype size = v2Size(start, end);
    if (size == 0) break;
    start += size;
  }
  if (SecondV1 && v1At(start, end)) end -= 128;
  return Bytes.mid(start, end - start);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const QByteArray bytes(reinterpret_cast<const char*>(Data), qsizetype(Size));
  QBuffer in;
  in.setData(bytes);
  in.open(QIODevice::ReadOnly);
  tagwright::TTagData tags;
  tags.SetFileName(kName);
  tags.LoadFromDevice(in);

  QBuffer out;
  out.setData(bytes);
  out.open(QIODevice::ReadWrite);
  try {
    tags.RewriteDevice(out, kName);
  } catch (const tagwright::EError&) {
    return 0;  // a refused write; the file layer then leaves the file as it was
  }
  // What the snapshot wrote comes off the output: its ID3v1 tag, and its ID3v2 tag unless the
  // snapshot's texts left that without a frame (it is then removed). The strip's part comes off
  // the input.
  const QByteArray kept = Audio(bytes, true, 16, tags.ID31.Exists);
  QByteArray written = out.data();
  if (tags.ID31.Exists) written.chop(128);
  if (written != kept && (!tags.ID32.Exists || Audio(written, false, 1, false) != kept)) __builtin_trap();
  return 0;
}
