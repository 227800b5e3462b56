#!/usr/bin/env bash
# run.sh FUZZER SECONDS: fuzzes for a bounded time from the seeds, the saved
# regressions, the project's own resource scripts and the corpus folder. A
# crash or a mismatch fails the run and prints the input; the input is kept
# in fuzz-found/ beside the fuzzer (in the build folder), to be added to
# tests/fuzz/regressions/. The inputs it grew on the way are thrown away.
set -euo pipefail
fuzzer=$1
seconds=$2
here="$(cd "$(dirname "$0")" && pwd)"
found="$(cd "$(dirname "$fuzzer")" && pwd)/fuzz-found"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus" "$work/found"
corpora=("$here/seeds" "$here/regressions" "$here/../fixtures")
if [ -d "$here/../../../shared/corpus" ]; then
  corpora+=("$here/../../../shared/corpus")
fi
status=0
"$fuzzer" -max_total_time="$seconds" -max_len=8192 -print_final_stats=1 \
  -artifact_prefix="$work/found/" "$work/corpus" "${corpora[@]}" || status=$?
for input in "$work"/found/*; do
  [ -e "$input" ] || continue
  mkdir -p "$found"
  cp "$input" "$found/"
  echo "failing input $found/$(basename "$input"):"
  od -An -c "$input" | head -40
done
exit "$status"
