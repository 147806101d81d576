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

// The bytes behind the ID3v2 tag, as the tag reader sizes it, and before a final ID3v1 tag.
QByteArray Audio(const QByteArray& Bytes) {
  QBuffer buffer;
  buffer.setData(Bytes);
  buffer.open(QIODevice::ReadOnly);
  tagwright::TID3v2Tag v2;
  v2.ReadFromStream(buffer);
  const qsizetype start = v2.Exists() ? std::min<qsizetype>(v2.Size(), Bytes.size()) : 0;
  qsizetype end = Bytes.size();
  if (end - start >= 128 && Bytes.mid(end - 128, 3) == "TAG") end -= 128;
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
  if (Audio(out.data()) != Audio(bytes)) __builtin_trap();
  return 0;
}
