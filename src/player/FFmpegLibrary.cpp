/*
 * Loads FFmpeg's util, codec and format libraries by the soname of their major version, in that
 * order, and fills TFFmpegLibrary's function pointers. The binders share one error string, so the
 * first failure skips every later dlopen and dlsym. The instance is built once, as a
 * function-local static.
 */
#include "player/FFmpegLibrary.h"

#include <dlfcn.h>

#include "support/Language.h"

namespace tagwright {

namespace {

// Opens one library and finds its functions; after the first failure (here or in an earlier
// library, kept in Error) it does nothing, so the first reason is the one a person sees.
class TLibraryBinder {
public:
  TLibraryBinder(const TFFmpegLibraryName& Library, QString& Error) : FLibrary(Library), FError(Error) {
    if (!FError.isEmpty()) return;
    const QByteArray soname = QByteArray("lib") + Library.Name + ".so." + QByteArray::number(Library.Major);
    // RTLD_NOW resolves every symbol at open, so a library with a missing dependency fails here,
    // not at a later call. RTLD_LOCAL keeps its symbols out of the global lookup.
    FHandle = dlopen(soname.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!FHandle) Fail();
  }

  template <typename TFunction>
  void Bind(const char* Symbol, TFunction*& Function) {
    // A pointer stays null when any step before it failed, so a caller must check Loaded() before
    // calling any of them.
    if (!FHandle || !FError.isEmpty()) return;
    void* address = dlsym(FHandle, Symbol);
    if (address)
      Function = reinterpret_cast<TFunction*>(address);
    else
      Fail();
  }

private:
  // dlerror() names the library (or the function) and the reason: not installed, wrong version.
  void Fail() {
    // Fail runs right after the failing dlopen or dlsym, as dlerror() reports only the most recent
    // error.
    FError = UserText(QStringLiteral("Не удалось загрузить FFmpeg (%1). Установите библиотеки FFmpeg (Debian: lib%2%3)."),
                      QStringLiteral("FFmpeg could not be loaded (%1). Install the FFmpeg libraries (Debian: lib%2%3)."))
                 .arg(QString::fromLocal8Bit(dlerror()), QString::fromLatin1(FLibrary.Name))
                 .arg(FLibrary.Major);
  }

  TFFmpegLibraryName FLibrary;
  QString& FError;
  void* FHandle = nullptr;
};

}  // namespace

const TFFmpegLibrary& TFFmpegLibrary::Instance() {
  // A function-local static is initialised once even when threads race for it, which is why the
  // other threads wait for the first.
  static const TFFmpegLibrary library(kFFmpegBuiltWith);
  return library;
}

TFFmpegLibrary::TFFmpegLibrary(const TFFmpegLibraryNames& Names) {
  TLibraryBinder util(Names.Util, FError);
  util.Bind("av_log_set_level", av_log_set_level);
  util.Bind("av_strerror", av_strerror);
  util.Bind("av_rescale_q", av_rescale_q);
  util.Bind("av_frame_alloc", av_frame_alloc);
  util.Bind("av_frame_unref", av_frame_unref);
  util.Bind("av_frame_free", av_frame_free);

  TLibraryBinder codec(Names.Codec, FError);
  codec.Bind("av_packet_alloc", av_packet_alloc);
  codec.Bind("av_packet_unref", av_packet_unref);
  codec.Bind("av_packet_free", av_packet_free);
  codec.Bind("avcodec_alloc_context3", avcodec_alloc_context3);
  codec.Bind("avcodec_parameters_to_context", avcodec_parameters_to_context);
  codec.Bind("avcodec_open2", avcodec_open2);
  codec.Bind("avcodec_send_packet", avcodec_send_packet);
  codec.Bind("avcodec_receive_frame", avcodec_receive_frame);
  codec.Bind("avcodec_free_context", avcodec_free_context);

  TLibraryBinder format(Names.Format, FError);
  format.Bind("av_probe_input_format3", av_probe_input_format3);
  format.Bind("avformat_open_input", avformat_open_input);
  format.Bind("avformat_find_stream_info", avformat_find_stream_info);
  format.Bind("av_find_best_stream", av_find_best_stream);
  format.Bind("av_read_frame", av_read_frame);
  format.Bind("avformat_close_input", avformat_close_input);
}

}  // namespace tagwright
