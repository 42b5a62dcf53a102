#!/usr/bin/env bash
# Picture quality of img2grf on photographs a Debian package ships (the 12
# nature photographs of mate-backgrounds, never used to tune the importer),
# each cropped to 16:10 and resized to 640 x 400 by ImageMagick:
#   - img2grf with its default (diffusion) and with --dither none;
#   - the references the quality tool computes on the same pictures: each
#     pixel its nearest of the 64 colours (the floor of --dither none) and
#     Floyd-Steinberg in linear light to the 64 colours without the cell limit;
#   - today's path: ImageMagick's 16-colour reduction with Floyd-Steinberg,
#     saved as the 8-bit BMP ombrix2grf takes, converted by ombrix2grf.
# Errors are the importer's own measure (mean OKLab distance x 100 over the
# 640 x 400 view; "blurred" after a Gaussian blur of sigma 1 pixel).
#   bench/quality.sh [PHOTO...]
# Writes the side-by-side pictures of the first photograph (source, today's
# path, img2grf) to build-bench/pictures/.
set -euo pipefail
source "$(dirname "$0")/common.sh"
if [ "$#" -gt 0 ]; then
  photos=("$@")
else
  photos=(/usr/share/backgrounds/mate/nature/*.jpg)
fi

quality="$build/bench/quality"
img2grf="$build/img2grf"
converter="$build/ombrix2grf"
grfview="$build/grfview"
limit=$("$quality" limit)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/pictures" "$work/img2grf" "$work/none" "$work/today"
for photo in "${photos[@]}"; do
  name=$(basename "${photo%.*}")
  convert "$photo" -resize '640x400^' -gravity center -extent 640x400 +repage -strip "PNG24:$work/pictures/$name.png"
done
pictures=("$work"/pictures/*.png)

echo "pictures: ${#pictures[@]} photographs ($(dirname "${photos[0]}")), cropped to 16:10, 640 x 400"
echo
echo "img2grf (default: --dither auto), converted in this process, beside the references:"
"$quality" table "${pictures[@]}"
echo
echo "img2grf --dither none:"
"$quality" table --dither none "${pictures[@]}"

# The files as the command line writes them: every one must load.
over=0
for picture in "${pictures[@]}"; do
  name=$(basename "${picture%.png}")
  "$img2grf" -q "$picture" -o "$work/img2grf/$name.grf"
  "$img2grf" -q --dither none "$picture" -o "$work/none/$name.grf"
  for file in "$work/img2grf/$name.grf" "$work/none/$name.grf"; do
    [ "$(stat -c %s "$file")" -le "$limit" ] || over=$((over + 1))
  done
done
echo
echo "img2grf files over $limit bytes (both ditherings, written by the command line): $over of $((2 * ${#pictures[@]}))"

# Today's path, measured with the same tool.
echo
echo "today's path: convert -dither FloydSteinberg -colors 16, as an 8-bit BMP, through ombrix2grf:"
printf '%-28s %8s %8s %8s\n' picture error blurred bytes
for picture in "${pictures[@]}"; do
  name=$(basename "${picture%.png}")
  (cd "$work/today" &&
     convert "$picture" -dither FloydSteinberg -colors 16 -type Palette "BMP3:$name-16.bmp" &&
     "$quality" screengrab "$name-16.bmp" "$name.bmp" &&
     "$converter" "$name.bmp" >/dev/null &&
     printf '%-28s %8.3f %8.3f %8d\n' "$name.png" $("$quality" measure "$picture" "$name.grf"))
done | tee "$work/today.txt"
awk -v limit="$limit" '{ n++; e += $2; b += $3; s += $4; if ($4 > limit) over++ }
  END { printf "%-28s %8.3f %8.3f %8.0f   (%d of %d files over %d bytes: they do not load)\n", "mean", e / n, b / n, s / n, over, n, limit }' \
  "$work/today.txt"

# The first photograph side by side.
out="$build/pictures"
mkdir -p "$out"
first=$(basename "${pictures[0]%.png}")
cp "${pictures[0]}" "$out/$first-source.png"
"$grfview" --force "$work/today/$first.grf" "$out/$first-today.png" >/dev/null
"$grfview" --force "$work/img2grf/$first.grf" "$out/$first-img2grf.png" >/dev/null
"$grfview" --force "$work/none/$first.grf" "$out/$first-img2grf-none.png" >/dev/null
echo
echo "side by side: $out/$first-{source,today,img2grf,img2grf-none}.png"
