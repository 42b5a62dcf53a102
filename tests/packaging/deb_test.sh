#!/usr/bin/env bash
# Builds the Debian package of a build, unpacks it into a scratch root, runs
# the three tools from there, reads their manual pages, and has lintian check
# the package: any error fails the test.
#   tests/packaging/deb_test.sh BUILD_DIR SAMPLE.bmp VERSION "TOOL..."
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
sample=${2:?sample screen grab}
version=${3:?version}
read -r -a tools <<<"${4:?tools}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$scratch/package" >/dev/null
deb=$(ls "$scratch"/package/turboatm-grf-tools_"$version"_*.deb)
root="$scratch/root"
dpkg -x "$deb" "$root"

work="$scratch/work"
mkdir "$work"
cp "$sample" "$work/shot.bmp"
cd "$work"
"$root/usr/bin/ombrix2grf" shot.bmp >/dev/null
"$root/usr/bin/grfview" shot.grf shot.png
"$root/usr/bin/img2grf" -q shot.png -o again.grf
for file in shot.grf shot.png again.grf; do
  [ -s "$file" ] || { echo "the packaged tools wrote no $file"; exit 1; }
done
for tool in grfview img2grf; do
  [ "$("$root/usr/bin/$tool" --version)" = "$tool $version" ] || { echo "$tool --version"; exit 1; }
done
for page in "${tools[@]}"; do
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$root/usr/share/man/man1/$page.1.gz" | grep -q "EXIT STATUS" \
    || { echo "$page.1.gz does not render"; exit 1; }
done
[ -s "$root/usr/share/doc/turboatm-grf-tools/copyright" ] || { echo "no copyright file"; exit 1; }

# lintian warns when it runs as root; that line is not about the package.
report=$(lintian "$deb" 2>&1 | grep -v 'running with root privileges' || true)
[ -z "$report" ] || printf '%s\n' "$report"
if printf '%s\n' "$report" | grep -q '^E: '; then
  echo "lintian reports errors"
  exit 1
fi
echo "$(basename "$deb"): unpacked, ran and read from $root; lintian reports no errors"
