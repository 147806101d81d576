#include "formats/Inflate.h"

#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <limits>

namespace tagwright {

namespace {

// One zlib inflate state, released however the inflation ends.
class TInflater {
public:
  TInflater() : FReady(inflateInit(&FStream) == Z_OK) {}
  ~TInflater() {
    if (FReady) inflateEnd(&FStream);
  }
  TInflater(const TInflater&) = delete;
  TInflater& operator=(const TInflater&) = delete;

  bool Ready() const { return FReady; }
  z_stream& Stream() { return FStream; }

private:
  z_stream FStream{};
  bool FReady;
};

constexpr qsizetype kChunk = 64 * 1024;

}  // namespace

std::optional<QByteArray> InflateZlib(QByteArrayView Stream, qsizetype Limit) {
  if (Limit < 0 || quint64(Stream.size()) > std::numeric_limits<uInt>::max()) return std::nullopt;
  TInflater inflater;
  if (!inflater.Ready()) return std::nullopt;
  z_stream& zlib = inflater.Stream();
  zlib.next_in = reinterpret_cast<const Bytef*>(Stream.data());
  zlib.avail_in = uInt(Stream.size());
  QByteArray out;
  for (;;) {
    // Room for one byte beyond Limit tells a stream that yields more from one that ends there.
    const qsizetype have = out.size();
    const qsizetype room = std::min(kChunk, Limit + 1 - have);
    out.resize(have + room);
    zlib.next_out = reinterpret_cast<Bytef*>(out.data() + have);
    zlib.avail_out = uInt(room);
    const int result = inflate(&zlib, Z_NO_FLUSH);
    out.resize(have + room - qsizetype(zlib.avail_out));
    if (out.size() > Limit) return std::nullopt;
    if (result == Z_STREAM_END) return out;
    // Damaged data, a preset dictionary this program cannot have, or a stream cut short (no
    // progress with input left to give).
    if (result != Z_OK) return std::nullopt;
  }
}

}  // namespace tagwright
