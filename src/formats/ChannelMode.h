#pragma once

#include <QString>
#include <QtGlobal>

namespace tagwright {

// The channel mode the stream readers name by the number of channels: "Mono", "Stereo", and
// "Unknown" for none or more than two.
inline QString ChannelModeText(quint8 Channels) {
  switch (Channels) {
    case 1: return QStringLiteral("Mono");
    case 2: return QStringLiteral("Stereo");
    default: return QStringLiteral("Unknown");
  }
}

}  // namespace tagwright
