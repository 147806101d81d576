#!/usr/bin/env bash
# make-fixtures.sh OUTDIR: makes the media fixtures of the test suite. Every script in
# fixtures/ adds its own files; each is given OUTDIR and may assume sox, lame and ffmpeg.
set -euo pipefail
out=$1
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$out"
mkdir -p "$out"
for script in "$here"/fixtures/*; do
  case "$script" in
    *.sh) bash "$script" "$out" ;;
    *.py) python3 "$script" "$out" ;;
  esac
done
