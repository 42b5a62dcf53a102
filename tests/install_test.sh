#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks that the three programs
# run from there and that their manual pages render without warnings.
#   tests/install_test.sh BUILD_DIR SAMPLE.bmp VERSION "TOOL..."
set -euo pipefail
build=${1:?build directory}
sample=${2:?sample screen grab}
version=${3:?version}
read -r -a tools <<<"${4:?tools}"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
for tool in "${tools[@]}"; do
  for file in "bin/$tool" "share/man/man1/$tool.1.gz"; do
    [ -e "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
  done
done

work="$prefix/work"
mkdir "$work"
cp "$sample" "$work/shot.bmp"
(cd "$work" && "$prefix/bin/ombrix2grf" shot.bmp >/dev/null)
[ -s "$work/shot.grf" ] || { echo "installed ombrix2grf wrote no shot.grf"; exit 1; }
(cd "$work" && "$prefix/bin/grfview" shot.grf)
[ -s "$work/shot.grf.png" ] || { echo "installed grfview wrote no shot.grf.png"; exit 1; }
for tool in grfview img2grf; do
  [ "$("$prefix/bin/$tool" --version)" = "$tool $version" ] || { echo "$tool --version"; exit 1; }
done
(cd "$work" && "$prefix/bin/img2grf" -q shot.grf.png -o again.grf)
[ -s "$work/again.grf" ] || { echo "installed img2grf wrote no again.grf"; exit 1; }
[ "$(stat -c %s "$work/again.grf")" -le "$(stat -c %s "$work/shot.grf")" ] \
  || { echo "installed img2grf made a larger file of grfview's preview"; exit 1; }
grep -q "^\.TH .* \"img2grf $version\"" <(gzip -dc "$prefix/share/man/man1/img2grf.1.gz") \
  || { echo "the manual page does not carry version $version"; exit 1; }

for page in "${tools[@]}"; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$page.1.gz: $warnings"; exit 1; }
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$prefix/share/man/man1/$page.1.gz" | grep -q "EXIT STATUS" \
    || { echo "$page.1.gz does not render"; exit 1; }
done
echo "installed and ran from $prefix; manual pages render cleanly"
