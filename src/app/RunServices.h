#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "app/ProcessRunner.h"
#include "app/RunReport.h"

namespace tagwright {

struct TInfoData;

// The seams between the run and the media subsystems. The real implementations live in
// RealServices; unit tests of the run's decisions put fakes here.

class IStreamInfoSource {
public:
  virtual ~IStreamInfoSource() = default;
  virtual void LoadInfo(TInfoData& Info, const QString& FileName) = 0;
};

// The tag snapshot of the current file and the strip-and-write-back repair made from it.
class ITagRewriter {
public:
  virtual ~ITagRewriter() = default;
  virtual void Clear() = 0;
  virtual void LoadFromFile(const QString& FileName) = 0;
  virtual bool IsLoaded() const = 0;
  // The loaded snapshot holds a tag (ID3v1, ID3v2, Vorbis comment or WMA) to write back.
  virtual bool HoldsTags() const { return IsLoaded(); }
  // Strips every tag from Target and writes the loaded snapshot into it, keeping its time stamp.
  virtual void WriteInto(const QString& Target) = 0;
  // Why the last WriteInto failed; None after one that succeeded.
  virtual TReason LastWriteFailure() const { return {}; }
};

class IPlayabilityProbe {
public:
  virtual ~IPlayabilityProbe() = default;
  virtual bool IsPlayable(const QString& FileName) = 0;
  // Why the last IsPlayable answered as it did (None when the probe cannot tell).
  virtual TReason LastReason() const { return {}; }
  // True when the last file that played was read by the MPEG audio decoder. A deep check walks
  // the frames of such a file even where the stream-info reader found no MPEG stream in it.
  virtual bool LastReadAsMPEG() const { return false; }
  // True when the re-encoded file lasts as long as its source; an encoder that could not read
  // its input still exits 0 and writes a short or noisy file that plays.
  virtual bool LengthsAgree(const QString& Source, const QString& Encoded) = 0;
};

class IEncoder {
public:
  virtual ~IEncoder() = default;
  // Runs the encoder on Source, writing Target (which exists, empty) at BitrateText kbit/s, and
  // waits for it. StopNow is asked while it runs: once it answers true the encoder is stopped.
  // A hung encoder is stopped too; the answer says whether and why.
  virtual TProcessResult Encode(const QString& EncoderPath, const QString& Source, const QString& Target,
                                const QString& BitrateText, const std::function<bool()>& StopNow) = 0;
};

struct TRunServices {
  IStreamInfoSource& Info;
  ITagRewriter& Tags;
  IPlayabilityProbe& Probe;
  IEncoder& Encoder;
};

// The services of one more worker of a parallel run, owned by it while the run lasts: a worker
// has its own player and tag snapshot, since these hold the file being worked on.
class IWorkerServices {
public:
  virtual ~IWorkerServices() = default;
  virtual TRunServices Services() = 0;
};
using TWorkerServicesFactory = std::function<std::unique_ptr<IWorkerServices>()>;

}  // namespace tagwright
