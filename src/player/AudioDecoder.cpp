#include "player/AudioDecoder.h"

#include "formats/ByteReader.h"
#include "player/StderrSilencer.h"
#include "support/FileName.h"


#include <mpg123.h>
#include <sys/types.h>
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace tagwright {

namespace {

constexpr quint16 kWavFormatMpeg = 0x0050;
constexpr quint16 kWavFormatMpegLayer3 = 0x0055;

// The format tag of a WAV's "fmt " chunk, found among the chunks in Head (each an identifier, a
// little-endian size and its data, padded to an even length); 0 when it is not there.
quint16 WavFormatTag(const TByteView& Head) {
  qint64 pos = 12;
  while (Head.Has(qsizetype(pos), 8)) {
    if (Head.Matches(qsizetype(pos), "fmt ")) return Head.LE16(qsizetype(pos) + 8);
    const quint32 size = Head.LE32(qsizetype(pos) + 4);
    pos += 8 + qint64(size) + (size & 1);
  }
  return 0;
}

// A file that libmpg123 reads through a buffer of ours. Left to itself the library reads a byte at
// a time while it looks for the first frame, a system call per byte of junk in front of the
// audio; through stdio each such byte still costs a locked library call. Here it is a copy from
// the buffer, and a seek inside it reads nothing again. The first read after a seek is small, as
// a whole opening of a sound file takes a few KiB; each read that follows on grows, up to 64 KiB,
// so that a search through junk needs few.
class TReadBuffer {
public:
  static std::unique_ptr<TReadBuffer> Open(const QString& FileName) {
    std::unique_ptr<TReadBuffer> buffer(new TReadBuffer);
    return buffer->FFile.Open(FileName) ? std::move(buffer) : nullptr;
  }
  TReadBuffer(const TReadBuffer&) = delete;
  TReadBuffer& operator=(const TReadBuffer&) = delete;

  ssize_t Read(void* Buffer, size_t Bytes) {
    auto* out = static_cast<char*>(Buffer);
    size_t done = 0;
    while (done < Bytes) {
      if (FPos == FEnd) {
        const qint64 got = FFile.seek(FEndOffset) ? FFile.read(FData.data(), qint64(FReadSize)) : -1;
        if (got < 0) return done > 0 ? ssize_t(done) : -1;
        FReadSize = std::min(2 * FReadSize, FData.size());
        if (got == 0) break;
        FPos = 0;
        FEnd = size_t(got);
        FEndOffset += got;
      }
      const size_t take = std::min(Bytes - done, FEnd - FPos);
      std::memcpy(out + done, FData.data() + FPos, take);
      FPos += take;
      done += take;
    }
    return ssize_t(done);
  }

  off_t Seek(off_t Offset, int Whence) {
    const off_t start = FEndOffset - off_t(FEnd);  // the file offset of the buffer's first byte
    off_t target = Offset;
    if (Whence == SEEK_CUR) target += start + off_t(FPos);
    if (Whence == SEEK_END) target += off_t(FFile.size());
    if (target < 0) {
      errno = EINVAL;
      return -1;
    }
    if (target >= start && target <= FEndOffset) {
      FPos = size_t(target - start);
    } else {
      FPos = FEnd = 0;
      FEndOffset = target;
      FReadSize = kFirstRead;
    }
    return target;
  }

private:
  TReadBuffer() = default;

  static constexpr size_t kFirstRead = 4 * 1024;

  TReadOnlyFile FFile;
  std::array<char, 64 * 1024> FData;  // NOLINT(cppcoreguidelines-pro-type-member-init): read before use
  size_t FReadSize = kFirstRead;
  size_t FPos = 0;       // the next byte to read in FData
  size_t FEnd = 0;       // the bytes of FData that hold data
  off_t FEndOffset = 0;  // the file offset just after FData's last byte
};

class TMpg123Decoder final : public TAudioDecoder {
public:
  static std::unique_ptr<TAudioDecoder> Open(const QString& FileName) {
    std::unique_ptr<TMpg123Decoder> decoder(new TMpg123Decoder(TakeHandle()));
    mpg123_handle* h = decoder->FHandle.get();
    if (!h) return nullptr;
    decoder->FFile = TReadBuffer::Open(FileName);
    if (!decoder->FFile) return nullptr;
    mpg123_replace_reader_handle(h, &ReadFile, &SeekFile, nullptr);
    if (mpg123_open_handle(h, decoder->FFile.get()) != MPG123_OK) return nullptr;
    decoder->FOpened = true;
    // Reading the format makes the library find the first frame and its Xing/Info/VBRI header.
    if (!decoder->ReadFormat()) return nullptr;
    decoder->FLengthSec = decoder->StatedSeconds();
    return decoder;
  }

  ~TMpg123Decoder() override {
    if (!FHandle) return;
    if (FOpened) mpg123_close(FHandle.get());
    KeepHandle(std::move(FHandle));
  }

  double LengthSec() const override { return FLengthSec; }

  // The library's frame scan reads every frame header and passes over the frame's data without
  // decoding it, taking the frames a decode would take (all of them in files joined end to end)
  // and stopping where a decode would stop. The length it gives then counts those frames, with
  // the encoder's delay and padding taken off.
  //
  // Past damage in the middle the library gives up after its resync limit (1 KiB by default), and
  // a file with a longer hole would seem to end there, so that a re-encode that keeps the audio
  // after the hole would seem too long: the measure looks on to the end of the file. The handle
  // gets its default back for the next file.
  double MeasureToEnd() override {
    mpg123_param(FHandle.get(), MPG123_RESYNC_LIMIT, -1, 0.0);
    const bool scanned = mpg123_scan(FHandle.get()) == MPG123_OK;
    mpg123_param(FHandle.get(), MPG123_RESYNC_LIMIT, kDefaultResyncLimit, 0.0);
    return scanned ? StatedSeconds() : 0.0;
  }

private:
  static constexpr long kDefaultResyncLimit = 1024;  // the library's own default

  struct THandleDeleter {
    void operator()(mpg123_handle* Handle) const { mpg123_delete(Handle); }
  };
  using THandle = std::unique_ptr<mpg123_handle, THandleDeleter>;

  // Making a handle sets up the library's decoder state anew, which costs several times what
  // opening a file with it does, and a check opens file after file. A handle opens one file after
  // another as well, each open starting from a clean stream state, so each thread keeps the
  // handle of its last closed decoder for its next one.
  static THandle& SpareHandle() {
    thread_local THandle spare;
    return spare;
  }

  static THandle TakeHandle() {
    if (THandle& spare = SpareHandle()) return std::move(spare);
    int error = MPG123_OK;
    THandle handle(mpg123_new(nullptr, &error));
    // The tags are ours to read: the library would copy an ID3v2 tag, a megabyte of cover art
    // included, into memory just to pass over it, where skipping it is one seek.
    if (handle) mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_SKIP_ID3V2, 0.0);
    return handle;
  }

  static void KeepHandle(THandle Handle) {
    if (THandle& spare = SpareHandle(); !spare) spare = std::move(Handle);
  }

  static ssize_t ReadFile(void* Handle, void* Buffer, size_t Bytes) {
    return static_cast<TReadBuffer*>(Handle)->Read(Buffer, Bytes);
  }
  static off_t SeekFile(void* Handle, off_t Offset, int Whence) {
    return static_cast<TReadBuffer*>(Handle)->Seek(Offset, Whence);
  }

  explicit TMpg123Decoder(THandle Handle) : FHandle(std::move(Handle)) {}

  bool ReadFormat() {
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(FHandle.get(), &rate, &channels, &encoding) != MPG123_OK) return false;
    if (rate <= 0 || channels <= 0 || mpg123_encsize(encoding) <= 0) return false;
    FRate = rate;
    return true;
  }

  // The length the library knows now: from the Xing, Info or VBRI header or the file's size
  // after opening, from the frames themselves after a scan.
  double StatedSeconds() const {
    const off_t samples = mpg123_length(FHandle.get());
    return samples > 0 ? double(samples) / double(FRate) : 0.0;
  }

  THandle FHandle;
  std::unique_ptr<TReadBuffer> FFile;  // outlives the handle's use: closed after mpg123_close
  bool FOpened = false;
  long FRate = 0;
  double FLengthSec = 0;
};

class TSndFileDecoder final : public TAudioDecoder {
public:
  static std::unique_ptr<TAudioDecoder> Open(const QString& FileName) {
    SF_INFO info{};
    SNDFILE* file = nullptr;
    {
      // A container it cannot parse, libsndfile tries as MPEG data, with a libmpg123 that
      // writes a note on stderr for every frame it cannot find.
      const TStderrSilencer quiet;
      file = sf_open(EncodeFileName(FileName).constData(), SFM_READ, &info);
    }
    if (!file) return nullptr;
    std::unique_ptr<TSndFileDecoder> decoder(new TSndFileDecoder(file, info));
    if (info.samplerate <= 0 || info.channels <= 0) return nullptr;
    // Real MPEG data never comes here (it goes to OpenMpegAudio); this is such a guess, and
    // decoding it would be as noisy.
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) return nullptr;
    return decoder;
  }

  double LengthSec() const override {
    return FInfo.frames > 0 && FInfo.frames < SF_COUNT_MAX ? double(FInfo.frames) / FInfo.samplerate : 0.0;
  }

  double MeasureToEnd() override {
    const sf_count_t chunk = std::max(1, 16384 / FInfo.channels);
    std::vector<float> buffer(size_t(chunk) * size_t(FInfo.channels));
    sf_count_t frames = 0;
    for (sf_count_t got; (got = sf_readf_float(FFile.get(), buffer.data(), chunk)) > 0;) frames += got;
    return double(frames) / FInfo.samplerate;
  }

private:
  struct TFileDeleter {
    void operator()(SNDFILE* File) const { sf_close(File); }
  };

  TSndFileDecoder(SNDFILE* File, const SF_INFO& Info) : FFile(File), FInfo(Info) {}

  std::unique_ptr<SNDFILE, TFileDeleter> FFile;
  SF_INFO FInfo;
};

}  // namespace

TAudioContent SniffAudioContent(const QString& FileName) {
  constexpr qint64 kSniffBytes = 4096;
  TReadOnlyFile file;
  if (!file.Open(FileName)) return TAudioContent::Unknown;
  const QByteArray bytes = file.read(kSniffBytes);
  const TByteView head(bytes);
  if (head.Matches(0, "ID3")) return TAudioContent::Mpeg;
  // Frame header, first two bytes: AAAAAAAA AAABBCCD (A sync, B version with 01 reserved,
  // C layer with 00 reserved, D protection). ADTS (AAC) has the sync but layer 00.
  const quint8 second = head.U8(1);
  if (head.U8(0) == 0xFF && (second & 0xE0) == 0xE0 && ((second >> 3) & 0x3) != 1 && ((second >> 1) & 0x3) != 0)
    return TAudioContent::Mpeg;
  if ((head.Matches(0, "RIFF") || head.Matches(0, "RIFX") || head.Matches(0, "RF64")) && head.Matches(8, "WAVE")) {
    const quint16 format = WavFormatTag(head);
    return format == kWavFormatMpeg || format == kWavFormatMpegLayer3 ? TAudioContent::Mpeg : TAudioContent::SoundFile;
  }
  if (head.Matches(0, "FORM") && (head.Matches(8, "AIFF") || head.Matches(8, "AIFC"))) return TAudioContent::SoundFile;
  if (head.Matches(0, "fLaC") || head.Matches(0, "OggS")) return TAudioContent::SoundFile;
  return TAudioContent::Unknown;
}

std::unique_ptr<TAudioDecoder> OpenMpegAudio(const QString& FileName) {
  return TMpg123Decoder::Open(FileName);
}

std::unique_ptr<TAudioDecoder> OpenSoundFile(const QString& FileName) {
  return TSndFileDecoder::Open(FileName);
}

}  // namespace tagwright
