#pragma once

#include "app/RunServices.h"
#include "player/UniPlayer.h"

#include <QString>

#include <exception>

namespace tagwright {

// The playability test of the run over one player, whose backends serve every file in turn.
class TPlayerProbe final : public IPlayabilityProbe {
public:
  // The file loads without an error and states a positive length. The player is closed again
  // whatever happened.
  bool IsPlayable(const QString& FileName) override;
  // The audio both files really hold (not what their headers state) lasts as long within
  // max(0.25 s, 2% of the source's): wide enough for an encoder's delay and padding, narrow
  // enough to catch a lost phrase. A source with no audio that can be read never agrees.
  bool LengthsAgree(const QString& Source, const QString& Encoded) override;

  // Why the last IsPlayable answered as it did.
  TReason LastReason() const override { return FLastReason; }
  bool LastReadAsMPEG() const override { return FLastReadAsMPEG; }

  // What the last IsPlayable saw: the error text (empty without an error), the length in seconds
  // (0 after an error) and the library that had the file last: "mpg123" or "sndfile" (the
  // decoder layer), "FFmpeg" or "" (none).
  const QString& LastError() const { return FLastError; }
  double LastDurationSec() const { return FLastDurationSec; }
  const QString& LastBackend() const { return FLastBackend; }

  TUniPlayer& Player() { return FPlayer; }

private:
  TReason WhyNotPlayable(const QString& Path, const std::exception& Error) const;

  TUniPlayer FPlayer;
  TReason FLastReason;
  QString FLastError;
  double FLastDurationSec = 0;
  QString FLastBackend;
  bool FLastReadAsMPEG = false;
};

}  // namespace tagwright
