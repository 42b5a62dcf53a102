#!/usr/bin/env bash
# Makes sure the Debian packages that a task needs are installed: the one
# list of them. Missing packages are installed with apt-get when this runs as
# root; otherwise it prints the command to run and stops.
#
#   scripts/setup.sh GROUP...     GROUP: build, test, ci, bench, web
#
#   build   what make run needs: the compiler, CMake and the stb headers
#   test    what make test needs beyond that: GoogleTest, libpng to read
#           PNGs back, man for the manual-page test, setpriv and strace,
#           dpkg-dev and lintian to build and check the Debian package
#   ci      what .ci/run needs beyond that: valgrind, clang with libFuzzer,
#           MinGW-w64 and Wine for the Windows build
#   bench   what make bench needs: hyperfine, GNU time, Google Benchmark,
#           ImageMagick (the path users take today) and the photographs of
#           mate-backgrounds (the quality corpus)
#   web     what make web and make test-web need: Emscripten, Chromium and
#           Node.js with npm (Debian's nodejs comes without npm, another
#           nodejs package may bring its own: npm is added only when missing)
set -euo pipefail

packages_of() {
  case "$1" in
    build) echo cmake g++ make pkg-config libstb-dev ;;
    test)  echo libgtest-dev libpng-dev man-db util-linux strace dpkg-dev lintian ;;
    ci)    echo valgrind clang-14 libclang-rt-14-dev g++-mingw-w64-x86-64-posix wine64 ;;
    bench) echo hyperfine time libbenchmark-dev python3 imagemagick mate-backgrounds ;;
    web)   echo emscripten chromium nodejs python3 ;;
    *) echo "scripts/setup.sh: unknown group $1 (build, test, ci, bench, web)" >&2; exit 2 ;;
  esac
}

wanted=()
for group in "$@"; do
  read -r -a list <<<"$(packages_of "$group")"
  wanted+=("${list[@]}")
done

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "scripts/setup.sh: not a Debian system; make sure these (or their equivalents) are installed: ${wanted[*]}" >&2
  exit 0
fi

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

missing=()
for package in "${wanted[@]}"; do
  installed "$package" || missing+=("$package")
done
# npm: Debian's own package only where the installed nodejs has none.
if [[ " ${wanted[*]} " == *" nodejs "* ]] && ! command -v npm >/dev/null 2>&1; then
  if installed nodejs || ! apt-cache show nodejs 2>/dev/null | sed "/^$/q" | grep -q "^Provides:.*npm"; then
    missing+=(npm)
  fi
fi
[ "${#missing[@]}" -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Some packages this needs are missing. Install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"
