/*
 * Provides the real services a worker uses: stream info and tag snapshots through the record
 * types, and the LAME encoder run with stop limits scaled to the source's size.
 */
#include "app/RealServices.h"

#include <algorithm>

#include "app/ProcessRunner.h"
#include "records/InfoData.h"
#include "support/FileUtil.h"

namespace tagwright {

void TStreamInfoSource::LoadInfo(TInfoData& Info, const QString& FileName) {
  Info.LoadFromFile(FileName, true);
}

bool TTagRewriter::HoldsTags() const {
  return FTags.isLoaded && (FTags.ID31.Exists || FTags.ID32.Exists || FTags.OGG.Exists || FTags.WMA.Exists);
}

void TTagRewriter::WriteInto(const QString& Target) {
  const std::optional<TTagWriteFailure> failed = FTags.RewriteFile(Target, true);
  // A write with no failure leaves an empty reason, so LastWriteFailure reflects only the latest
  // WriteInto.
  FWriteFailure = failed ? TReason{TReasonCode::TagWriteFailed, failed->Message, failed->Errno} : TReason{};
}

TWaitLimits TEncoderLimits::For(qint64 SourceBytes) const {
  // A negative size counts as zero and whole MiB are kept; a 5.5 MiB source gives 5, so Stall is
  // 120 s + 5 s = 125 s and MaxRun is 600 s + 300 s = 900 s.
  const qint64 mebibytes = std::max<qint64>(SourceBytes, 0) / (1024 * 1024);
  TWaitLimits limits;
  limits.Stall = StallBase + StallPerMiB * mebibytes;
  limits.MaxRun = RunBase + RunPerMiB * mebibytes;
  return limits;
}

TProcessResult TLameEncoder::Encode(const QString& EncoderPath, const QString& Source, const QString& Target,
                                    const QString& BitrateText, const std::function<bool()>& StopNow) {
  TWaitLimits limits = FLimits.For(TFileUtil::GetSize(Source));
  limits.StopRequested = StopNow;
  // Growth of the target file counts as progress and resets the stall timer.
  limits.WatchedFile = Target;
  // Whether the encoder exited well is not looked at: the run judges the file it wrote.
  return RunProcessWait(EncoderPath, {Source, Target, QStringLiteral("-b"), BitrateText}, {}, limits);
}

}  // namespace tagwright
