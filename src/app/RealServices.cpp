#include "app/RealServices.h"

#include "app/ProcessRunner.h"
#include "records/InfoData.h"

namespace tagwright {

void TStreamInfoSource::LoadInfo(TInfoData& Info, const QString& FileName) {
  Info.LoadFromFile(FileName, true);
}

void TLameEncoder::Encode(const QString& EncoderPath, const QString& Source, const QString& Target,
                          const QString& BitrateText) {
  // What the encoder says or returns is not looked at: the run judges the file it wrote.
  RunProcessWait(ResolveProgram(EncoderPath), {Source, Target, QStringLiteral("-b"), BitrateText}, {});
}

}  // namespace tagwright
