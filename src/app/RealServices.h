#pragma once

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
  void WriteInto(const QString& Target) override { FTags.RewriteFile(Target, true); }

private:
  TTagData FTags;
};

// Runs the LAME command-line encoder: source, target, "-b", bit rate.
class TLameEncoder final : public IEncoder {
public:
  void Encode(const QString& EncoderPath, const QString& Source, const QString& Target,
              const QString& BitrateText) override;
};

}  // namespace tagwright
