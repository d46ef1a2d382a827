#!/bin/sh
# Runs one fuzz target of the fuzz build over its seed folder, keeping what it finds in a corpus folder of its own:
#   fuzz/run.sh <target> [seconds] [libFuzzer options...]
# e.g. fuzz/run.sh masking 60, or fuzz/run.sh masking 0 -jobs=2 (0: until the first crash).
# Inputs may grow to 4 MiB (-max_len), room for the smoke test's deepest seed (objects nested 250,000 levels,
# 1.5 MB); the deep seeds of the seed folders nest 1,000 levels (fuzz/seeds.h). A crash is written to
# build/fuzz/fuzz/crashes/<target>/ and replays with: build/fuzz/fuzz/fuzz_<target> <file>.
set -eu
[ $# -ge 1 ] || { echo "usage: $0 <target> [seconds] [libFuzzer options...]" >&2; exit 2; }
target=$1
seconds=${2:-60}
[ $# -ge 2 ] && shift 2 || shift 1
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${PELWICK_FUZZ_BUILD:-$root/build/fuzz}/fuzz
[ -x "$dir/fuzz_$target" ] || { echo "no $dir/fuzz_$target: cmake --preset fuzz && cmake --build --preset fuzz" >&2; exit 1; }
mkdir -p "$dir/corpus/$target" "$dir/crashes/$target"
time_limit=
[ "$seconds" -gt 0 ] && time_limit=-max_total_time=$seconds
exec "$dir/fuzz_$target" -max_len=4194304 -dict="$root/fuzz/json.dict" -artifact_prefix="$dir/crashes/$target/" \
  $time_limit "$@" "$dir/corpus/$target" "$dir/seeds/$target"
