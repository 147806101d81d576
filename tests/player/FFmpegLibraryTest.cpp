#include "player/FFmpegLibrary.h"

#include <gtest/gtest.h>

namespace tagwright {
namespace {

// That the program loads FFmpeg only for a file that needs it is seen from outside, in the
// command line's own process (tests/cli/RunCommandTest.cpp): a test program cannot unload it.
TEST(FFmpegLibrary, TheLibrariesOfTheHeadersLoad) {
  const TFFmpegLibrary& ffmpeg = TFFmpegLibrary::Instance();
  EXPECT_TRUE(ffmpeg.Loaded()) << ffmpeg.Error().toStdString();
  EXPECT_EQ(&TFFmpegLibrary::Instance(), &ffmpeg);
}

TEST(FFmpegLibrary, AFailedLoadSaysWhichLibraryAndWhatToInstall) {
  const TFFmpegLibraryName util = kFFmpegBuiltWith.Util, codec = kFFmpegBuiltWith.Codec,
                           format = kFFmpegBuiltWith.Format;
  const struct {
    const char* What;
    TFFmpegLibraryNames Names;
    QString Expected;
  } cases[] = {
      {"a library that is not installed", {util, codec, {"avformat", 1}},
       "FFmpeg could not be loaded (libavformat.so.1: cannot open shared object file: No such file or directory). "
       "Install the FFmpeg libraries (Debian: libavformat1)."},
      {"the first of two missing libraries", {{"avutil", 1}, codec, {"avformat", 1}},
       "FFmpeg could not be loaded (libavutil.so.1: cannot open shared object file: No such file or directory). "
       "Install the FFmpeg libraries (Debian: libavutil1)."},
      // libavutil in libavcodec's place lacks the packet functions, where a library of another
      // version would lack one the program needs.
      {"a library without a function", {util, util, format},
       QStringLiteral("libavutil.so.%1: undefined symbol: av_packet_alloc). "
                      "Install the FFmpeg libraries (Debian: libavutil%1).")
           .arg(util.Major)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const TFFmpegLibrary ffmpeg(c.Names);
    EXPECT_FALSE(ffmpeg.Loaded());
    EXPECT_TRUE(ffmpeg.Error().startsWith("FFmpeg could not be loaded (")) << ffmpeg.Error().toStdString();
    EXPECT_TRUE(ffmpeg.Error().endsWith(c.Expected)) << ffmpeg.Error().toStdString();
  }
}

}  // namespace
}  // namespace tagwright
