#!/usr/bin/env bash
# make-demo-folder.sh DIR: a small music folder to try the program on: good files and a few that
# no player opens.
set -euo pipefail
dir=$1
rm -rf "$dir"
mkdir -p "$dir/Album One" "$dir/Альбом два"
tone() { sox -R -q -n -r "$1" -c "$2" -b 16 "$3" synth "$4" sine 440; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tone 44100 2 "$tmp/a.wav" 3
tone 22050 1 "$tmp/b.wav" 2
lame --quiet -b 128 "$tmp/a.wav" "$dir/Album One/01 Song.mp3"
lame --quiet -V 4 "$tmp/a.wav" "$dir/Album One/02 Variable.mp3"
lame --quiet -b 64 "$tmp/b.wav" "$dir/Альбом два/01 Песня.mp3"
cp "$tmp/b.wav" "$dir/Альбом два/02 Original.wav"
: > "$dir/Album One/03 Empty.mp3"
printf 'This is not music\n' > "$dir/Album One/04 Text.mp3"
head -c 100 /dev/urandom > "$dir/05 Broken.mp3"
