#include "app/PlayerProbe.h"

#include "player/MediaDuration.h"
#include "support/FileUtil.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <exception>

namespace tagwright {

namespace {

QString BackendName(TUniMixerVersion Version) {
  switch (Version) {
    case TUniMixerVersion::uniBass: return QStringLiteral("bass");
    case TUniMixerVersion::uniDirectShow: return QStringLiteral("directshow");
    default: return {};
  }
}

}  // namespace

bool TPlayerProbe::IsPlayable(const QString& FileName) {
  FLastError.clear();
  FLastDurationSec = 0;
  // A full path, so that a relative name such as "http.mp3" is taken for the file it is.
  const QString path = FileName.isEmpty() ? FileName : TFileUtil::AbsolutePath(FileName);
  bool loaded = false;
  try {
    FPlayer.LoadMedia(path);
    loaded = true;
  } catch (const std::exception& E) {
    FLastError = QString::fromUtf8(E.what());
    if (FLastError.isEmpty()) FLastError = QStringLiteral("Unknown error");
  }
  if (loaded) FLastDurationSec = FPlayer.DurationSec();
  FLastBackend = BackendName(FPlayer.MixerVersion());
  FPlayer.CloseMedia();
  return loaded && FLastDurationSec > 0;
}

bool TPlayerProbe::LengthsAgree(const QString& Source, const QString& Encoded) {
  const std::optional<double> source = DecodedDurationSec(Source);
  if (!source) return false;
  const std::optional<double> encoded = DecodedDurationSec(Encoded);
  if (!encoded) return false;
  return std::abs(*source - *encoded) <= std::max(1.0, 0.02 * *source);
}

}  // namespace tagwright
