#!/usr/bin/env bash
# Installs, with apt-get, whatever the build, the tests or the benchmark need and is still missing.
# Usage: tools/install-deps.sh [build|test|bench|screenshot]
# (test and bench include build and each other's predecessors; screenshot is build plus Xvfb)
set -euo pipefail

level=${1:-test}

# qt6-base-dev brings Widgets and DBus for the window; libqt6svg6 draws the window's icon;
# qt6-translations-l10n puts Qt's own texts (context menus, the file dialog) in the window's Russian.
build_pkgs=(cmake ninja-build g++ pkg-config qt6-base-dev libqt6svg6 qt6-translations-l10n
            libmpg123-dev libsndfile1-dev libavformat-dev libavcodec-dev libavutil-dev
            libasound2-dev zlib1g-dev libgtest-dev ccache)
# lame is both the encoder the program drives and a fixture maker; pulseaudio with the ALSA
# plug-ins gives the tests a real (null) sound output.
# mpg123 and mp3val are other programs' stream checkers: the deep check must flag what they flag.
# mutagen, id3v2 and eyeD3 are other programs' tag readers and writers: the tag tests check that
# what this program writes, they read, and the other way round. dbus-daemon gives the window
# tests a bus of their own for the dock's progress. groff-base checks the manual pages as man reads them.
test_pkgs=(lame sox ffmpeg vorbis-tools pulseaudio pulseaudio-utils libasound2-plugins python3 locales procps util-linux
           clang libclang-rt-14-dev clang-tidy python3-mutagen id3v2 eyed3 mpg123 mp3val dbus-daemon groff-base)
bench_pkgs=(time)
# make screenshot draws the window on a virtual display, with the demo folder made by lame and sox.
screenshot_pkgs=(xvfb xauth fonts-dejavu-core lame sox)

want=("${build_pkgs[@]}")
case "$level" in
  build) ;;
  test) want+=("${test_pkgs[@]}") ;;
  bench) want+=("${test_pkgs[@]}" "${bench_pkgs[@]}") ;;
  screenshot) want+=("${screenshot_pkgs[@]}") ;;
  *) echo "usage: $0 [build|test|bench|screenshot]" >&2; exit 2 ;;
esac

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
