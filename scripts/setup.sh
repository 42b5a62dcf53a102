#!/usr/bin/env bash
# Makes sure the Debian packages that a task needs are installed: the one
# list of them. Missing packages are installed with apt-get when this runs as
# root; otherwise it prints the command to run and stops.
#
#   scripts/setup.sh GROUP...
#
#   build   what make run needs: the compiler, CMake, the stb headers and
#           the picture decoders (libjpeg-turbo, libpng, giflib, libwebp,
#           libtiff, libheif, Little CMS)
#   test    what make test needs beyond that: GoogleTest, libpng to read
#           PNGs back, man for the manual-page test, setpriv and strace,
#           valgrind, dpkg-dev and lintian to build and check the Debian
#           package
#   deb     what make deb needs beyond build: dpkg-dev (and lintian)
#   windows what make windows needs: MinGW-w64
#   wine    what make test-windows needs beyond that: Wine
#   fuzz    what the fuzz targets need: clang with libFuzzer
#   ci      what .ci/run needs beyond test and web: windows, wine and fuzz
#   bench   what make bench needs: hyperfine, GNU time, Google Benchmark,
#           ImageMagick (the path users take today), the photographs of
#           mate-backgrounds, butteraugli (libjxl-devtools), and the packages
#           bench/corpus.sh makes its pictures of seven kinds from
#   web     what make web and make test-web need: Emscripten, Chromium and
#           Node.js with npm (Debian's nodejs comes without npm, another
#           nodejs package may bring its own: npm is added only when missing)
set -euo pipefail

packages_of() {
  case "$1" in
    build) echo cmake g++ make pkg-config libstb-dev libjpeg-dev libpng-dev libgif-dev libwebp-dev libtiff-dev libheif-dev liblcms2-dev ;;
    test)  echo libgtest-dev libpng-dev man-db util-linux strace valgrind dpkg-dev lintian ;;
    deb)   echo dpkg-dev lintian ;;
    windows) echo cmake make g++-mingw-w64-x86-64-posix ;;
    wine)  echo wine64 ;;
    fuzz)  echo clang-14 libclang-rt-14-dev ;;
    ci)    echo "$(packages_of windows) $(packages_of wine) $(packages_of fuzz)" ;;
    bench) echo hyperfine time libbenchmark-dev python3 imagemagick mate-backgrounds libjxl-devtools librsvg2-bin \
             desktop-base tuxpaint-data frozen-bubble-data pingus-data crawl-tiles-data fonts-dejavu-core git ;;
    web)   echo emscripten chromium nodejs python3 ;;
    *) echo "scripts/setup.sh: unknown group $1 (build, test, deb, windows, wine, fuzz, ci, bench, web)" >&2; exit 2 ;;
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
# apt-get, waiting while another package manager holds its lock (an
# unattended upgrade on a fresh cloud machine, say) instead of failing.
LOCK_PATIENCE=300
apt_get() {
  local log said=""
  log=$(mktemp)
  while :; do
    if apt-get "$@" 2>&1 | tee "$log"; then
      rm -f "$log"
      return 0
    fi
    if grep -qE "Could not get lock|Unable to acquire|Unable to lock" "$log" && [ "$SECONDS" -lt "$deadline" ]; then
      if [ -z "$said" ]; then
        echo "scripts/setup.sh: another package manager is at work; waiting for it to finish (at most $((LOCK_PATIENCE / 60)) minutes)"
        said=yes
      fi
      sleep 5
      continue
    fi
    rm -f "$log"
    return 1
  done
}

echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
deadline=$((SECONDS + LOCK_PATIENCE))
apt_get update
apt_get install -y --no-install-recommends "${missing[@]}"
