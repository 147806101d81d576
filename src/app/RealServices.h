#pragma once

#include "app/RunServices.h"

namespace tagwright {

class TStreamInfoSource final : public IStreamInfoSource {
public:
  void LoadInfo(TInfoData& Info, const QString& FileName) override;
};

// This build reads no tags yet: with no snapshot loaded the run never strips a file's tags,
// which is the safe side until the ID3 readers and writers exist.
class TTagRewriterWithoutReaders final : public ITagRewriter {
public:
  void Clear() override {}
  void LoadFromFile(const QString&) override {}
  bool IsLoaded() const override { return false; }
  void WriteInto(const QString&) override {}
};

// Runs the LAME command-line encoder: source, target, "-b", bit rate.
class TLameEncoder final : public IEncoder {
public:
  void Encode(const QString& EncoderPath, const QString& Source, const QString& Target,
              const QString& BitrateText) override;
};

}  // namespace tagwright
