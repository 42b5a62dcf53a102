# What every benchmark script starts with (sourced): the project's root, the
# benchmark build folder (make passes its BENCH_BUILD), the packages of
# scripts/setup.sh bench, and the release build with the benchmarks.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/${BENCH_BUILD:-build-bench}"
"$root/scripts/setup.sh" bench
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOMBRIX_BENCH=ON -DOMBRIX_TESTS=OFF >/dev/null
cmake --build "$build" -j 2 >/dev/null
