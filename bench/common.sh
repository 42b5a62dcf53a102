# What every benchmark script starts with (sourced): the project's root, the
# benchmark build folder (make passes its BENCH_BUILD), the packages of
# scripts/setup.sh bench, and the release build with the benchmarks.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/${BENCH_BUILD:-build-bench}"
"$root/scripts/setup.sh" bench
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOMBRIX_BENCH=ON -DOMBRIX_TESTS=OFF >/dev/null
cmake --build "$build" -j 2 >/dev/null

# img2grf as it was at a commit, built once into the benchmark folder from
# the commit's files (git archive): the path to its binary.
#   img2grfAt COMMIT
img2grfAt() {
  local commit=$1 at="$build/baseline-$1"
  if [ ! -x "$at/build/img2grf" ]; then
    git -C "$root" cat-file -e "$commit^{commit}" 2>/dev/null \
      || { echo "$0: commit $commit is not in this repository" >&2; exit 1; }
    rm -rf "$at" && mkdir -p "$at/source"
    git -C "$root" archive "$commit" | tar -x -C "$at/source"
    cmake -S "$at/source" -B "$at/build" -DCMAKE_BUILD_TYPE=Release -DOMBRIX_TESTS=OFF >/dev/null
    cmake --build "$at/build" -j 2 --target img2grf >/dev/null
  fi
  echo "$at/build/img2grf"
}
