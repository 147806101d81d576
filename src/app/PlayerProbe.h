#pragma once

#include "app/RunServices.h"
#include "player/UniPlayer.h"

#include <QString>

namespace tagwright {

// The playability test of the run over one player, whose backends serve every file in turn.
class TPlayerProbe final : public IPlayabilityProbe {
public:
  // The file loads without an error and states a positive length. The player is closed again
  // whatever happened.
  bool IsPlayable(const QString& FileName) override;
  // Both files decode fully to lengths within max(1 s, 2% of the source's) of each other; a
  // source that does not decode at all never agrees.
  bool LengthsAgree(const QString& Source, const QString& Encoded) override;

  // What the last IsPlayable saw: the error text (empty without an error), the length in seconds
  // (0 after an error) and the backend that had the file last: "bass" (the decoder layer),
  // "directshow" (the FFmpeg layer) or "" (none).
  const QString& LastError() const { return FLastError; }
  double LastDurationSec() const { return FLastDurationSec; }
  const QString& LastBackend() const { return FLastBackend; }

  TUniPlayer& Player() { return FPlayer; }

private:
  TUniPlayer FPlayer;
  QString FLastError;
  double FLastDurationSec = 0;
  QString FLastBackend;
};

}  // namespace tagwright
