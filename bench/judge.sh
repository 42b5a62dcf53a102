#!/usr/bin/env bash
# img2grf judged by measures it does not minimise, on pictures of seven
# kinds (bench/corpus.sh: photographs, black-and-white photographs,
# gradients, drawings and logos, cartoons and game art, text and
# screenshots, pixel art), each as the TurboATM shows it (grfview's 640 x 400
# picture):
#   - butteraugli (Debian's butteraugli_main): its max and 3-norm;
#   - the importer's own error and blurred error, as a guard;
#   - neutral: on pictures with R = G = B everywhere, the share of shown
#     pixels that are not neutral (%);
#   - flat noise: of the source's pixels in a uniform 3 x 3 neighbourhood,
#     the share whose shown neighbourhood is not uniform (%);
#   - lost colour: the 99.5th percentile of the OKLab distance x 100 between
#     the mean colours of 8 x 8 blocks of both at half size.
# Beside img2grf (default, --dither diffusion, none, ordered): img2grf as it
# was at BASELINE ("today", built from that commit), and Floyd-Steinberg to
# all 64 colours on the 200 lines, without the cell limit ("fs64"); and on
# the neutral pictures, the same to the machine's four greys only
# ("fsgrey"): the best a result that stays neutral can do without the cell
# limit.
#   bench/judge.sh
# Prints a line per picture and method, then the means per method, per kind
# and per property; writes source, today and default side by side for the
# first picture of each kind to build-bench/judge/.
set -euo pipefail
source "$(dirname "$0")/common.sh"
# The last commit before the work on how pictures look.
BASELINE=${BASELINE:-0cd70b1}

quality="$build/bench/quality"
img2grf="$build/img2grf"
grfview="$build/grfview"

# Today's img2grf, built once from its commit.
todayImg2grf=$(img2grfAt "$BASELINE")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$root/bench/corpus.sh" "$work/corpus"
methods=(default diffusion none ordered today fs64 fsgrey)
for method in "${methods[@]}"; do mkdir -p "$work/$method"; done

# What does not change between runs (today's img2grf, the reference) is
# kept, by the picture's checksum.
cache="$build/judge-cache"
mkdir -p "$cache"
shown() {   # method picture name -> the shown picture's path
  local method=$1 picture=$2 name=$3 grf="$work/$1/$3.grf"
  if [ "$method" = today ] || [ "$method" = fs64 ] || [ "$method" = fsgrey ]; then
    local kept
    kept="$cache/$method-$BASELINE-$(md5sum <"$picture" | cut -c1-16)"
    if [ ! -f "$kept.png" ]; then
      shownAnew "$method" "$picture" "$name" >/dev/null
      cp "$work/$method/$name.png" "$kept.png"
      [ ! -f "$grf" ] || cp "$grf" "$kept.grf"
    fi
    cp "$kept.png" "$work/$method/$name.png"
    [ ! -f "$kept.grf" ] || cp "$kept.grf" "$grf"
    echo "$work/$method/$name.png"
    return
  fi
  shownAnew "$@"
}
shownAnew() {
  local method=$1 picture=$2 name=$3 grf="$work/$1/$3.grf"
  case "$method" in
    default) "$img2grf" -q "$picture" -o "$grf" ;;
    diffusion | none | ordered) "$img2grf" -q --dither "$method" "$picture" -o "$grf" ;;
    today) "$todayImg2grf" -q "$picture" -o "$grf" ;;
    fs64) "$quality" reference "$picture" "$work/$method/$name.png"; echo "$work/$method/$name.png"; return ;;
    fsgrey) "$quality" reference --greys "$picture" "$work/$method/$name.png"; echo "$work/$method/$name.png"; return ;;
  esac
  "$grfview" --force "$grf" "$work/$method/$name.png" >/dev/null
  echo "$work/$method/$name.png"
}

echo "pictures: $(ls "$work/corpus" | wc -l) (bench/corpus.sh), 640 x 400; today = img2grf at $BASELINE"
echo
printf '%-26s %-8s %8s %8s %7s %7s %7s %7s %7s %6s\n' picture method bmax b3norm error blurred neutral flat lost bytes
for picture in "$work"/corpus/*.png; do
  name=$(basename "${picture%.png}")
  read -r _ _ sourceNeutral _ < <("$quality" compare "$picture" "$picture")
  for method in "${methods[@]}"; do
    [ "$method" != fsgrey ] || [ "$sourceNeutral" != - ] || continue
    image=$(shown "$method" "$picture" "$name")
    report=$(butteraugli_main "$picture" "$image" --pnorm 3 2>/dev/null)
    bmax=${report%%$'\n'*}
    b3=${report##*3-norm: }
    read -r error blurred neutral flat lost < <("$quality" compare "$picture" "$image")
    bytes=$([ -f "$work/$method/$name.grf" ] && stat -c %s "$work/$method/$name.grf" || echo -)
    printf '%-26s %-8s %8.2f %8.2f %7.2f %7.2f %7s %7s %7.2f %6s\n' "$name" "$method" "$bmax" "$b3" "$error" "$blurred" \
      "$neutral" "$flat" "$lost" "$bytes"
  done
done | tee "$work/table.txt"

# Means: every picture; each kind (the first word of a name); the property
# measures over the pictures they apply to.
echo
awk -v methods="${methods[*]}" '
  { split($1, part, "-"); kind = part[1]; m = $2
    n[m]++; bmax[m] += $3; b3[m] += $4; err[m] += $5; blur[m] += $6; lost[m] += $9
    kn[kind, m]++; kb3[kind, m] += $4; kbmax[kind, m] += $3; klost[kind, m] += $9; kinds[kind] = 1
    if ($7 != "-") { nn[m]++; neutral[m] += $7; if ($7 > nmax[m]) nmax[m] = $7 }
    if ($8 != "-" && (kind == "text" || kind == "pixel" || kind == "drawing")) { fn[m]++; flat[m] += $8 } }
  END {
    split(methods, order, " ")
    printf "means over all pictures\n%-8s %8s %8s %7s %7s %9s %9s %7s\n", "method", "bmax", "b3norm", "error", "blurred", "neutral", "flat", "lost"
    for (i = 1; i in order; i++) { m = order[i]
      printf "%-8s %8.2f %8.2f %7.2f %7.2f %8.2f%% %8.2f%% %7.2f\n", m, bmax[m] / n[m], b3[m] / n[m], err[m] / n[m], blur[m] / n[m],
        nn[m] ? neutral[m] / nn[m] : 0, fn[m] ? flat[m] / fn[m] : 0, lost[m] / n[m] }
    printf "(neutral: mean over the neutral pictures, worst: "
    for (i = 1; i in order; i++) printf "%s %.2f%%%s", order[i], nmax[order[i]], (i + 1) in order ? ", " : ")\n"
    printf "(flat: mean over text, pixel art and drawings; fsgrey: over the neutral pictures only)\n\nbutteraugli 3-norm (max) per kind\n%-9s", "kind"
    for (i = 1; i in order; i++) printf " %15s", order[i]
    printf "\n"
    for (kind in kinds) { printf "%-9s", kind
      for (i = 1; i in order; i++) { m = order[i]
        if (kn[kind, m]) printf " %6.2f (%6.2f)", kb3[kind, m] / kn[kind, m], kbmax[kind, m] / kn[kind, m]; else printf " %15s", "-" }
      printf "\n" }
  }' "$work/table.txt"

# Every picture: source, today and default; and one crop a kind, each
# pixel drawn 2 x 2, the three side by side, a kind a row.
out="$build/judge"
rm -rf "$out" && mkdir -p "$out"
for picture in "$work"/corpus/*.png; do
  name=$(basename "${picture%.png}")
  cp "$picture" "$out/$name-source.png"
  cp "$work/today/$name.png" "$out/$name-today.png"
  cp "$work/default/$name.png" "$out/$name-default.png"
done
rows=()
for crop in "photo-Aqua 240 150" "grey-Dune 300 150" "gradient-spacefun 360 230" "drawing-tuxpainttitle 250 110" \
  "cartoon-dragon 100 40" "text-terminal 0 0" "pixel-items 0 0"; do
  read -r name x y <<<"$crop"
  convert "$out/$name-source.png" "$out/$name-today.png" "$out/$name-default.png" -crop "160x100+$x+$y" +repage \
    -filter point -resize 200% +append "$out/row-$name.png"
  rows+=("$out/row-$name.png")
done
convert "${rows[@]}" -append -strip "$out/kinds.png"
rm "${rows[@]}"
echo
echo "side by side: $out/NAME-{source,today,default}.png; one crop a kind (source, today, default): $out/kinds.png"
