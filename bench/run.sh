#!/usr/bin/env bash
# run.sh BUILD_DIR: how fast the stream info of a music folder is read, side by side with what a
# user would otherwise script. Prints one table; all rows are measured in the same run, with the
# page cache warm.
#
# The library (1200 MP3 files, see make-library.py) is made once into BUILD_DIR/bench-library
# and made again when make-library.py changes.
#
# To add a row: write a function that reads the NUL-separated file list on its standard input
# and reads those files the way the tool is used, then add one `row` line at the bottom.
# Environment: TAGWRIGHT_CLI (default BUILD_DIR/bin/tagwright-cli), BENCH_FILES (default 1200),
# BENCH_REPEAT (best of how many timings, default 3).
set -euo pipefail

build=$(cd "${1:?usage: bench/run.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
cli=${TAGWRIGHT_CLI:-$build/bin/tagwright-cli}
count=${BENCH_FILES:-1200}
repeat=${BENCH_REPEAT:-3}
sample_size=100
library=$build/bench-library
stamp=$library/.made-by

# --- the library -------------------------------------------------------------------------------

want_stamp="$(sha256sum "$here/make-library.py" | cut -d' ' -f1) $count"
if [ "$(cat "$stamp" 2>/dev/null)" != "$want_stamp" ]; then
  echo "Making the benchmark library in $library ..." >&2
  python3 "$here/make-library.py" "$library" "$count"
  echo "$want_stamp" >"$stamp"
fi

all_list=$(mktemp)
sample_list=$(mktemp)
trap 'rm -f "$all_list" "$sample_list"' EXIT
find "$library" -name '*.mp3' -print0 | sort -z >"$all_list"
# Every n-th file, so that the sample holds every kind of file the library has.
total=$(tr -cd '\0' <"$all_list" | wc -c)
tr '\0' '\n' <"$all_list" | awk -v step=$((total / sample_size)) 'NR % step == 1' | head -n $sample_size |
  tr '\n' '\0' >"$sample_list"

# Warm the page cache so that every row reads from memory.
xargs -0 cat <"$all_list" >/dev/null

# --- the readers -------------------------------------------------------------------------------

tagwright_info() {
  # xargs exits 123 when a run reported a file it could not read: the library has broken ones.
  xargs -0 "$cli" info --json >"$out" 2>/dev/null || [ $? -eq 123 ]
}

mutagen_scan() {
  /usr/bin/python3 -c '
import sys
from mutagen.mp3 import MP3
paths = sys.stdin.buffer.read().split(b"\0")
for path in filter(None, paths):
    try:
        info = MP3(path.decode()).info
        print(path.decode(), info.length, info.bitrate, info.sample_rate, info.channels)
    except Exception as error:
        print(path.decode(), "error", type(error).__name__)
' >"$out"
}

ffprobe_loop() {
  while IFS= read -r -d '' f; do
    ffprobe -v error -show_format -show_streams "$f" >>"$out" 2>&1 || true
  done
}

# --- the table ---------------------------------------------------------------------------------

out=$(mktemp)
trap 'rm -f "$all_list" "$sample_list" "$out"' EXIT
rows=()

# row LABEL LIST FUNCTION: times FUNCTION over the files of LIST (all or sample), best of $repeat.
row() {
  local label=$1 list=$2 fn=$3 files best=""
  [ "$list" = all ] && list=$all_list || list=$sample_list
  files=$(tr -cd '\0' <"$list" | wc -c)
  for ((i = 0; i < repeat; i++)); do
    : >"$out"
    local start end
    start=$(date +%s.%N)
    "$fn" <"$list"
    end=$(date +%s.%N)
    best=$(echo "$start $end ${best:-1e9}" | awk '{ t = $2 - $1; print (t < $3 ? t : $3) }')
  done
  if [ "$(wc -l <"$out")" -lt "$files" ]; then
    echo "warning: $label wrote $(wc -l <"$out") lines for $files files" >&2
  fi
  rows+=("$label|$files|$best")
}

row "tagwright-cli info --json (xargs)" all tagwright_info
row "Python mutagen MP3(path).info, one process" all mutagen_scan
row "ffprobe -show_format -show_streams, a process per file" sample ffprobe_loop

echo
printf '%-64s %6s %8s %9s %11s\n' "reader" "files" "seconds" "files/s" "vs mutagen"
mutagen_rate=""
for r in "${rows[@]}"; do
  IFS='|' read -r label files secs <<<"$r"
  rate=$(awk -v n="$files" -v t="$secs" 'BEGIN { printf "%.0f", n / t }')
  [[ $label == *mutagen* ]] && mutagen_rate=$rate
done
for r in "${rows[@]}"; do
  IFS='|' read -r label files secs <<<"$r"
  rate=$(awk -v n="$files" -v t="$secs" 'BEGIN { printf "%.0f", n / t }')
  ratio=$(awk -v a="$rate" -v b="${mutagen_rate:-0}" 'BEGIN { if (b > 0) printf "%.3gx", a / b; else print "-" }')
  [ "$files" -lt "$total" ] && label="$label [sample]"
  printf '%-64s %6d %8.3f %9d %11s\n' "$label" "$files" "$secs" "$rate" "$ratio"
done
echo
echo "Library: $total files in $library (CBR, VBR, ID3v1/ID3v2 tags, pictures over 1 MB, broken files);"
echo "[sample]: timed over every $((total / sample_size))th file only ($sample_size files), to keep the run short."
echo "Best of $repeat runs each, page cache warm. Goal: tagwright at least 3x mutagen's files per second."
