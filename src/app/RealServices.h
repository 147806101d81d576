#pragma once

#include "app/PlayerProbe.h"
#include "app/RunServices.h"
#include "records/TagData.h"

namespace tagwright {

class TStreamInfoSource final : public IStreamInfoSource {
public:
  void LoadInfo(TInfoData& Info, const QString& FileName) override;
};

// The snapshot of the current file, and the repair: strip the target's tags and write the
// snapshot back, as one edit that keeps the target's modification time.
class TTagRewriter final : public ITagRewriter {
public:
  void Clear() override { FTags.Clear(); }
  void LoadFromFile(const QString& FileName) override { FTags.LoadFromFile(FileName, true); }
  bool IsLoaded() const override { return FTags.isLoaded; }
  bool HoldsTags() const override;
  void WriteInto(const QString& Target) override;
  TReason LastWriteFailure() const override { return FWriteFailure; }

private:
  TTagData FTags;
  TReason FWriteFailure;
};

// When the encoder is taken for hung and stopped. Both limits grow with the source's size, and
// are generous: here lame needs at most about 7 s per MB of source (an 8 kbit/s MP3; 0.5 s for a
// usual 128 kbit/s one), and reads through a 2 GB file of junk in 45 s without writing anything.
struct TEncoderLimits {
  using ms = std::chrono::milliseconds;
  ms StallBase{120'000};  // the output has not grown for 2 minutes...
  ms StallPerMiB{1'000};  // ...plus 1 s per MiB of source
  ms RunBase{600'000};    // it has run for 10 minutes...
  ms RunPerMiB{60'000};   // ...plus 1 minute per MiB of source

  TWaitLimits For(qint64 SourceBytes) const;
};

// Runs the LAME command-line encoder: source, target, "-b", bit rate.
class TLameEncoder final : public IEncoder {
public:
  explicit TLameEncoder(TEncoderLimits Limits = {}) : FLimits(Limits) {}
  TProcessResult Encode(const QString& EncoderPath, const QString& Source, const QString& Target,
                        const QString& BitrateText, const std::function<bool()>& StopNow) override;

private:
  TEncoderLimits FLimits;
};

// A worker's own set of the real services.
class TRealServices final : public IWorkerServices {
public:
  TRunServices Services() override { return {FInfo, FTags, FProbe, FEncoder}; }
  static TWorkerServicesFactory Factory() {
    return [] { return std::make_unique<TRealServices>(); };
  }

private:
  TStreamInfoSource FInfo;
  TTagRewriter FTags;
  TPlayerProbe FProbe;
  TLameEncoder FEncoder;
};

}  // namespace tagwright
