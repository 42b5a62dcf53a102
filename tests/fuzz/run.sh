#!/usr/bin/env bash
# Fuzzes with libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer:
# converter, the whole conversion from input bytes to GRF bytes; grfview, the
# GRF decoder with its rendering and BMP output; importer, decoding any
# picture and the whole conversion of img2grf; decoding, the picture
# decoders alone.
#
#   tests/fuzz/run.sh SECONDS [TARGET]     TARGET: converter (default), grfview, importer or decoding
#
# The targets are built by CMake with clang (OMBRIX_FUZZ), from the same
# libraries as the tools. Prints the number of executions; exits non-zero on
# a crash, a sanitizer report, a broken invariant or a hang. Inputs found are
# kept in build-fuzz/corpus-TARGET; a crashing input is written to build-fuzz/.
set -euo pipefail
seconds=${1:?usage: tests/fuzz/run.sh SECONDS [TARGET]}
target=${2:-converter}
root=$(cd "$(dirname "$0")/../.." && pwd)
out="$root/${FUZZ_BUILD:-build-fuzz}"   # make passes its FUZZ_BUILD

case "$target" in
  converter) seeds="$root/tests/fuzz/corpus"; max_len=300000 ;;
  grfview) seeds="$root/tests/fuzz/corpus-grf"; max_len=60000 ;;
  importer) seeds="$root/tests/fuzz/corpus-importer"; max_len=100000 ;;
  decoding) seeds="$root/tests/fuzz/corpus-decoding"; max_len=100000 ;;
  *) echo "unknown target: $target" >&2; exit 2 ;;
esac

CXX=${CXX_FUZZ:-clang++-14}
command -v "$CXX" >/dev/null || CXX=clang++
cmake -S "$root" -B "$out" -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOMBRIX_FUZZ=ON -DOMBRIX_TESTS=OFF >/dev/null
cmake --build "$out" --target "fuzz_$target" -j 2 >/dev/null
binary="$out/tests/fuzz/fuzz_$target"

corpus="$out/corpus-$target"
mkdir -p "$corpus"
log="$out/fuzz-$target.log"
set +e
(cd "$out" && LSAN_OPTIONS="suppressions=$root/tests/lsan-suppressions.txt" "$binary" "$corpus" "$seeds" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
   -rss_limit_mb=2048 -print_final_stats=1) >"$log" 2>&1
status=$?
set -e
executions=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -Eo '[0-9]+$' | tail -n 1)
echo "target: $target  seconds: $seconds  executions: ${executions:-unknown}  exit: $status"
if [ "$status" -ne 0 ]; then
  grep -E 'ERROR|invariant broken|runtime error|Test unit written' "$log" | head -n 20 >&2
  echo "fuzzing found a problem; full log: $log" >&2
  exit 1
fi
