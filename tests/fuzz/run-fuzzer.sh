#!/usr/bin/env bash
# run-fuzzer.sh check FUZZER WORKDIR SEEDDIR
#   The test suite's run: every committed seed once (a regression check of all that the long runs
#   found), then a bounded number of mutations from a fresh WORKDIR, so that each run costs the
#   same and leaves nothing behind for the next one.
# run-fuzzer.sh explore FUZZER WORKDIR SEEDDIR SECONDS
#   A long run for a person: keeps what it finds in WORKDIR from one run to the next, then says
#   how to fold the findings into the seeds.
# Findings (crash-*, leak-*, timeout-*, oom-*) are written beside WORKDIR as WORKDIR-crash-...
set -eu
mode=${1:-} fuzzer=${2:-} work=${3:-} seeds=${4:-}
if [ -z "$fuzzer" ] || [ -z "$work" ] || [ -z "$seeds" ]; then
  echo "usage: $0 check|explore FUZZER WORKDIR SEEDDIR [SECONDS]" >&2
  exit 2
fi
args=(-max_len=16384 -rss_limit_mb=2048 -timeout=10 -artifact_prefix="$work-")
case "$mode" in
  check)
    rm -rf "$work"
    args+=(-runs=20000)
    ;;
  explore)
    args+=(-max_total_time="${5:-60}" -print_final_stats=1)
    ;;
  *)
    echo "usage: $0 check|explore FUZZER WORKDIR SEEDDIR [SECONDS]" >&2
    exit 2
    ;;
esac
mkdir -p "$work"
# libFuzzer adds what it finds to the first folder only: the seeds stay as committed.
args+=("$work")
[ -d "$seeds" ] && args+=("$seeds")
status=0
"$fuzzer" "${args[@]}" || status=$?
if [ "$status" -ne 0 ]; then
  for finding in "$work"-*; do
    [ -f "$finding" ] && echo "Finding: $finding (reproduce with: $fuzzer $finding)" >&2
  done
  exit "$status"
fi
if [ "$mode" = explore ]; then
  echo "To keep what this run found as seeds (only inputs that add coverage are copied):"
  echo "  $fuzzer -set_cover_merge=1 -max_len=16384 $seeds $work"
fi
