#!/usr/bin/env bash
# run.sh BUILD_DIR: how fast the stream info of a music folder is read, and how fast a whole
# check run goes, side by side with what a user would otherwise script. Prints one table; all
# rows are measured in the same run, with the page cache warm, with the peak memory of each.
#
# The library (1200 MP3 files, see make-library.py) is made once into BUILD_DIR/bench-library
# and made again when make-library.py changes.
#
# To add a row: write a function that reads the NUL-separated file list on its standard input
# and reads those files the way the tool is used, then add one `row` line at the bottom (a row's
# command may pass the function arguments, such as --jobs 1).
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
audio_list=$(mktemp)
trap 'rm -f "$all_list" "$sample_list" "$audio_list"' EXIT
find "$library" -name '*.mp3' -print0 | sort -z >"$all_list"
# The files that hold audio: all but those of nothing but junk. The player's two decoders each
# search such a file for a first frame before they give up, which costs more than the frame walk;
# a folder of hard links to the others lets the deep check be timed without them.
audio_folder=$build/bench-audio
rm -rf "$audio_folder"
mkdir -p "$audio_folder"
tr '\0' '\n' <"$all_list" | grep -v -- '-junk-only\.mp3$' | while IFS= read -r f; do ln "$f" "$audio_folder/"; done
find "$audio_folder" -name '*.mp3' -print0 | sort -z >"$audio_list"
# Every n-th file, so that the sample holds every kind of file the library has.
total=$(tr -cd '\0' <"$all_list" | wc -c)
tr '\0' '\n' <"$all_list" | awk -v step=$((total / sample_size)) 'NR % step == 1' | head -n $sample_size |
  tr '\n' '\0' >"$sample_list"

# Warm the page cache so that every row reads from memory.
xargs -0 cat <"$all_list" >/dev/null

# --- the readers -------------------------------------------------------------------------------

tagwright_stream_info() {
  xargs -0 "$cli" info --json --no-probe >"$out" 2>/dev/null || [ $? -eq 123 ]
}

tagwright_info() {
  # xargs exits 123 when a run reported a file it could not read: the library has broken ones.
  # The probe runs without a sound device, as it would with one; without the option it would
  # refuse every file at once on a machine without sound output.
  xargs -0 "$cli" info --json --no-device-check >"$out" 2>/dev/null || [ $? -eq 123 ]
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

tagwright_check() {
  # The whole check run: file search, stream info and the playability probe of every file. No
  # sound output is needed to measure it. Exit 1 means incompatible files were found. Arguments
  # (--jobs 1) go to the program.
  "$cli" check "$@" --no-device-check "$library" >"$out" 2>/dev/null || [ $? -eq 1 ]
}

tagwright_deep_check() {
  # The check run with --deep: besides the probe, a walk over every frame header of each file.
  # An argument names another folder than the library.
  "$cli" check --deep --no-device-check "${1:-$library}" >"$out" 2>/dev/null || [ $? -eq 1 ]
}

mp3val_scan() {
  # mp3val's own walk over every frame of each file (it reads the files and reports, changes
  # nothing), as many files a process as xargs passes.
  xargs -0 mp3val >"$out" 2>/dev/null || [ $? -eq 123 ]
}

mpg123_test() {
  # mpg123's test mode decodes every frame of each file and plays nothing.
  xargs -0 mpg123 -q -t >"$out" 2>&1 || [ $? -eq 123 ]
}

mutagen_full_scan() {
  /usr/bin/python3 -c '
import sys
import mutagen
paths = sys.stdin.buffer.read().split(b"\0")
for path in filter(None, paths):
    try:
        f = mutagen.File(path.decode())
        info = f.info
        tags = {k: str(v) for k, v in (f.tags or {}).items()}
        print(path.decode(), info.length, info.bitrate, len(tags))
    except Exception as error:
        print(path.decode(), "error", type(error).__name__)
' >"$out"
}
# The tag rewrite changes the files it reads, so each timing runs on a fresh copy of the library
# (made untimed, by fresh_copy) and the NUL-separated list names the files of that copy.
copy=$build/bench-copy
copy_list=$(mktemp)

fresh_copy() {
  rm -rf "$copy"
  cp -a "$library" "$copy"
  find "$copy" -name '*.mp3' -print0 | sort -z >"$copy_list"
}

tagwright_rewrite() {
  # Mode 1: every file is probed and its tags are stripped and written back, time kept.
  "$cli" convert --mode 1 --no-device-check "$copy" >"$out" 2>/dev/null || [ $? -eq 1 ]
}

mutagen_rewrite() {
  # The same repair in one Python process: read the tags, delete them all, write the same text
  # frames back as ID3v2.3 (and the ID3v1 tag when there was one), put the time back. mutagen
  # moves the audio inside the file, with no copy to fall back on.
  /usr/bin/python3 -c '
import os
import sys
from mutagen.id3 import ID3, ID3NoHeaderError, delete
KEYS = ["TIT2", "TPE1", "TALB", "TYER", "TDRC", "TRCK", "TCON", "TCOM", "TENC", "TLAN", "TCOP", "WXXX:", "COMM"]
paths = sys.stdin.buffer.read().split(b"\0")
for path in filter(None, paths):
    name = path.decode()
    stat = os.stat(name)
    try:
        old = ID3(name)
    except ID3NoHeaderError:
        old = None
    except Exception as error:
        print(name, "error", type(error).__name__)
        continue
    with open(name, "rb") as f:
        f.seek(max(0, stat.st_size - 128))
        had_v1 = f.read(3) == b"TAG"
    delete(name)
    if old is not None or had_v1:
        new = ID3()
        for key in KEYS:
            for frame in (old.getall(key) if old is not None else []):
                new.add(frame)
        new.save(name, v2_version=3, v1=2 if had_v1 else 0)
    os.utime(name, ns=(stat.st_atime_ns, stat.st_mtime_ns))
    print(name)
' <"$copy_list" >"$out"
}
# The re-encode rows run over a fresh flat copy of the sample (made untimed, by fresh_sample):
# the program re-encodes every file of it (mode 5), and the plain loop runs lame on the same files
# with the same arguments the program gives it.
sample_copy=$build/bench-sample
sample_copy_list=$(mktemp)

fresh_sample() {
  rm -rf "$sample_copy"
  mkdir -p "$sample_copy"
  local n=0
  while IFS= read -r -d '' f; do
    n=$((n + 1))
    cp -p "$f" "$sample_copy/$n-$(basename "$f")"
  done <"$sample_list"
  find "$sample_copy" -name '*.mp3' -print0 | sort -z >"$sample_copy_list"
}

tagwright_reencode() {
  # Mode 5, no backup and no trash: each file is encoded, its tags copied, the result probed and
  # its length compared with the source's, then it replaces the source. Arguments (--jobs 1) go
  # to the program.
  "$cli" convert "$@" --mode 5 --no-backup --no-trash --no-device-check "$sample_copy" >"$out" 2>/dev/null ||
    [ $? -eq 1 ]
}

lame_loop() {
  while IFS= read -r -d '' f; do
    lame --quiet "$f" "$f.out" -b 256 >>"$out" 2>&1 || true
  done <"$sample_copy_list"
}

export -f tagwright_stream_info tagwright_info mutagen_scan ffprobe_loop tagwright_check mutagen_full_scan \
  tagwright_deep_check mp3val_scan mpg123_test fresh_sample tagwright_reencode lame_loop \
  fresh_copy tagwright_rewrite mutagen_rewrite

# --- the table ---------------------------------------------------------------------------------

out=$(mktemp)
mem=$(mktemp)
trap 'rm -f "$all_list" "$sample_list" "$audio_list" "$out" "$mem" "$copy_list" "$sample_copy_list"; rm -rf "$copy" "$sample_copy" "$audio_folder"' EXIT
export cli library out copy copy_list sample_list sample_copy sample_copy_list audio_folder
rows=()

# row LABEL LIST COMMAND [lines] [SETUP]: times COMMAND (a function, maybe with arguments) over the
# files of LIST (all, sample or audio), best of $repeat, with its peak resident memory; "lines"
# asks for a line of output per file; SETUP runs untimed before each timing.
row() {
  local label=$1 kind=$2 fn=$3 want_lines=${4:-} setup=${5:-} list files best="" peak=0
  case "$kind" in
    all) list=$all_list ;;
    sample) list=$sample_list ;;
    audio) list=$audio_list ;;
  esac
  files=$(tr -cd '\0' <"$list" | wc -c)
  for ((i = 0; i < repeat; i++)); do
    : >"$out"
    [ -n "$setup" ] && "$setup"
    # Warm again before each timing: some machines page out file cache that went unused for a few
    # seconds, and a row would then time the disk instead of the program.
    xargs -0 cat <"$list" >/dev/null
    local start end
    start=$(date +%s.%N)
    /usr/bin/time -f %M -o "$mem" bash -c "$fn" <"$list"
    end=$(date +%s.%N)
    best=$(echo "$start $end ${best:-1e9}" | awk '{ t = $2 - $1; print (t < $3 ? t : $3) }')
    peak=$(awk -v a="$peak" '{ print ($1 > a ? $1 : a) }' "$mem")
  done
  if [ -n "$want_lines" ] && [ "$(wc -l <"$out")" -lt "$files" ]; then
    echo "warning: $label wrote $(wc -l <"$out") lines for $files files" >&2
  fi
  rows+=("$label|$kind|$files|$best|$peak")
}

row "tagwright-cli info --json --no-probe (xargs)" all tagwright_stream_info lines
row "tagwright-cli info --json, with the probe (xargs)" all tagwright_info lines
row "Python mutagen MP3(path).info, one process" all mutagen_scan lines
row "ffprobe -show_format -show_streams, a process per file" sample ffprobe_loop
# "1 job" rows pass --jobs 1; "all jobs" rows and every other tagwright row take the default, one
# job per processor core. The two stand side by side, measured in the same run.
check_one="tagwright-cli check (search, stream info, probe), 1 job"
check_all="tagwright-cli check (search, stream info, probe), all jobs"
reencode_one="tagwright-cli convert --mode 5 (re-encode all), 1 job, fresh copy"
reencode_all="tagwright-cli convert --mode 5 (re-encode all), all jobs, fresh copy"
lame_loop_label="lame -b 256 over the same files, one after the other"
row "$check_one" all "tagwright_check --jobs 1"
row "$check_all" all tagwright_check
row "Python mutagen File(path): info and all tags, one process" all mutagen_full_scan lines
row "tagwright-cli check --deep (check, and a walk over every frame)" all tagwright_deep_check
row "mp3val: walk over every frame (xargs)" all mp3val_scan
row "tagwright-cli check --deep, the files that hold audio" audio "tagwright_deep_check $audio_folder"
row "mp3val over the files that hold audio (xargs)" audio mp3val_scan
row "mpg123 -t: decode every frame (xargs)" all mpg123_test
row "tagwright-cli convert --mode 1 (probe, rewrite all tags), fresh copy" all tagwright_rewrite "" fresh_copy
row "Python mutagen: strip and rewrite all tags, one process, fresh copy" all mutagen_rewrite lines fresh_copy
row "$reencode_one" sample "tagwright_reencode --jobs 1" "" fresh_sample
row "$reencode_all" sample tagwright_reencode "" fresh_sample
row "$lame_loop_label" sample lame_loop "" fresh_sample

# Each tagwright row is compared with the mutagen (or mp3val) row that reads what it needs.
compare_with() {
  case "$1" in
    *"mode 5"*|lame*) echo "lame loop" ;;
    *"hold audio"*) echo "frame walk, audio" ;;
    *deep*|mp3val*) echo "frame walk" ;;
    *rewrite*) echo "rewrite" ;;
    *check*|*"all tags"*) echo "all tags" ;;
    *) echo "MP3(path).info" ;;
  esac
}

# ratio A B: how many times as fast row A went as row B (files per second, unrounded), as "1.23x".
declare -A row_rate
ratio() {
  if [ -z "$1" ] || [ -z "$2" ]; then echo "-"; return; fi
  awk -v a="${row_rate[$1]:-0}" -v b="${row_rate[$2]:-0}" 'BEGIN { if (a > 0 && b > 0) printf "%.3gx", a / b; else print "-" }'
}

echo
printf '%-78s %6s %8s %9s %11s %8s\n' "reader" "files" "seconds" "files/s" "vs other" "peak MB"
declare -A reference
for r in "${rows[@]}"; do
  IFS='|' read -r label kind files secs peak <<<"$r"
  row_rate[$label]=$(awk -v n="$files" -v t="$secs" 'BEGIN { print n / t }')
  [[ $label == *mutagen* || $label == mp3val* || $label == lame* ]] && reference[$(compare_with "$label")]=$label
done
for r in "${rows[@]}"; do
  IFS='|' read -r label kind files secs peak <<<"$r"
  vs=$(ratio "$label" "${reference[$(compare_with "$label")]:-}")
  shown=$label
  [ "$kind" = sample ] && shown="$label [sample]"
  printf '%-78s %6d %8.3f %9.0f %11s %8.1f\n' "$shown" "$files" "$secs" "${row_rate[$label]}" "$vs" \
    "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')"
done
echo
echo "Jobs ($(nproc) cores here; ratios of files/s): mode 5 1 job vs lame loop $(ratio "$reencode_one" "$lame_loop_label")," \
  "mode 5 all jobs vs lame loop $(ratio "$reencode_all" "$lame_loop_label")," \
  "check all jobs vs check 1 job $(ratio "$check_all" "$check_one")."
echo
echo "Library: $total files in $library (CBR, VBR, ID3v1/ID3v2 tags, pictures over 1 MB, broken files);"
echo "[sample]: timed over every $((total / sample_size))th file only ($sample_size files), to keep the run short."
echo "Best of $repeat runs each, page cache warm; peak MB is the largest resident set of the row's processes."
echo "1 job: --jobs 1; all jobs, and every tagwright row that names no number: the default, one per core."
echo "Goals: info --no-probe (stream facts, as mutagen reads them) at least 3x mutagen's MP3(path).info;"
echo "check at least 3x mutagen's info and all tags (a check reads no tags, having no use for them;"
echo "info --json reads them all);"
echo "the mode-1 tag rewrite at least 2x mutagen's strip and rewrite (ours never moves audio in place:"
echo "a tag that does not fit its old space means a new file, renamed over the old one)."
echo "check --deep: at least as fast as mp3val over the same files. Its second row leaves out the"
echo "$((total - $(tr -cd '\0' <"$audio_list" | wc -c))) files of nothing but junk: the player's two decoders each search such a file (64 KiB of"
echo "it) for a first frame before they give up, and the first one loads FFmpeg; mp3val only walks."
echo "convert --mode 5, 1 job: within 5% of the plain lame loop over the same files (the re-encode adds"
echo "the tag copy, a probe of the new file and a length check by a frame scan of both); all jobs: at"
echo "least 1.8x the loop on 2 cores. check, all jobs: at least 1.5x its speed with 1 job."
echo "The probing rows ask the player about every file (without needing a sound device)."
