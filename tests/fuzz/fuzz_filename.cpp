// Any bytes taken as a file name must come back as exactly those bytes, and the text shown for
// them must hold no escape of its own making, nor, on one line, any control character.
#include <cstddef>
#include <cstdint>

#include "support/FileName.h"

namespace {

void Check(bool Condition) {
  if (!Condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace tagwright;
  const QByteArray bytes(reinterpret_cast<const char*>(Data), qsizetype(Size));
  const QString path = DecodeFileName(bytes);
  Check(EncodeFileName(path) == bytes);
  Check(HasEscapedBytes(path) == (QString::fromUtf8(bytes).toUtf8() != bytes || path.toUtf8() != bytes));
  Check(!HasEscapedBytes(DisplayFileName(path)));
  for (const QChar c : DisplayLine(path)) Check(c.unicode() >= 0x20 && (c.unicode() < 0x7F || c.unicode() > 0x9F));
  return 0;
}
