#!/usr/bin/env bash
# run-fuzzer.sh FUZZER WORKDIR [SEEDDIR]: a short, bounded libFuzzer run for the test suite.
set -eu
fuzzer=$1 work=$2 seeds=${3:-}
mkdir -p "$work"
args=(-runs=20000 -max_len=16384 -rss_limit_mb=2048 -timeout=10 "$work")
[ -n "$seeds" ] && [ -d "$seeds" ] && args+=("$seeds")
exec "$fuzzer" "${args[@]}"
