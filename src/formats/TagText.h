#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace tagwright {

// Tag texts come with terminators and padding around them: zero bytes, blanks, line ends. These
// drop every leading and trailing character up to the space (U+0020), the text between stays.
inline bool IsControlOrSpace(char16_t Code) { return Code <= 32; }

inline QString TrimControls(QStringView Text) {
  qsizetype begin = 0, end = Text.size();
  while (begin < end && IsControlOrSpace(Text[begin].unicode())) ++begin;
  while (end > begin && IsControlOrSpace(Text[end - 1].unicode())) --end;
  return Text.sliced(begin, end - begin).toString();
}

inline QByteArrayView TrimControls(QByteArrayView Bytes) {
  qsizetype begin = 0, end = Bytes.size();
  while (begin < end && IsControlOrSpace(quint8(Bytes[begin]))) ++begin;
  while (end > begin && IsControlOrSpace(quint8(Bytes[end - 1]))) --end;
  return Bytes.sliced(begin, end - begin);
}

}  // namespace tagwright
