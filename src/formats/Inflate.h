#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

namespace tagwright {

// What a zlib stream (header, deflate data, checksum) inflates to, when the stream is whole and
// sound and yields at most Limit bytes; nullopt otherwise. Bytes after the stream's end are
// ignored. Memory grows with what the stream yields and never beyond Limit, so a size that a file
// states may serve as Limit once it is capped.
std::optional<QByteArray> InflateZlib(QByteArrayView Stream, qsizetype Limit);

}  // namespace tagwright
