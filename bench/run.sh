#!/usr/bin/env bash
# Whole-process timing and peak memory of the tools, each beside its
# reference in the same run, and the in-process benchmark:
#   - ombrix2grf beside cp of the same file and beside bench/floor.c (a
#     process that only reads the file and writes 48 KB);
#   - img2grf (default and --dither none) on a 640 x 400 PNG photograph beside
#     ImageMagick's 16-colour reduction alone of the same file;
#   - decoding large pictures: img2grf on a 4000 x 3000 JPEG beside img2grf
#     at DECODERS_BASELINE (the last commit that decoded with stb_image), time
#     and peak memory; peak memory and time on a 16384 x 16384 16-bit PNG.
# Run from anywhere:
#   bench/run.sh
# The packages it needs are those of scripts/setup.sh bench.
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=${BENCH_RUNS:-30}
rounds=${BENCH_ROUNDS:-15}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/examples/mcscreen.bmp" "$work/sample.bmp"
"$build/examples/make_sample" --worst-case "$work/worst.bmp"
converter="$build/ombrix2grf"
img2grf="$build/img2grf"
floor="$build/bench-floor"
cc -O2 -o "$floor" "$root/bench/floor.c"

# hyperfine runs all runs of one command before the next, so a slow spell of
# the machine can land on one command only. The timing is therefore taken in
# several rounds; times are medians, ratios the median of the rounds' ratios.
#   timed NAME WARMUP RUNS COMMAND...   (the last command is the reference)
timed() {
  local name=$1 warmup=$2 count=$3
  shift 3
  for round in $(seq 1 "$rounds"); do
    (cd "$work" && hyperfine -N --warmup "$warmup" --runs "$count" --export-json "$work/$name-$round.json" "$@" \
       >/dev/null 2>&1)
  done
  python3 - "$work" "$name" "$rounds" <<'PY'
import json, statistics, sys
work, name, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
medians, commands = [], None
for r in range(1, rounds + 1):
    results = json.load(open(f"{work}/{name}-{r}.json"))["results"]
    commands = [x["command"].split("/")[-1] for x in results]
    medians.append([x["median"] for x in results])
reference = len(commands) - 1
for i, command in enumerate(commands):
    time = statistics.median(m[i] for m in medians)
    line = f"    {command:<58} {time * 1e3:8.2f} ms"
    if i != reference:
        ratios = sorted(m[i] / m[reference] for m in medians)
        line += f"   {statistics.median(ratios):.2f} x the last (rounds {ratios[0]:.2f} to {ratios[-1]:.2f})"
    print(line)
PY
}

# Peak resident memory in KiB of a command run in the work folder.
peak() {
  (cd "$work" && /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident/ {print $2}' | tr -d ' ')
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "ombrix2grf, medians of $rounds rounds of $runs runs:"
for picture in sample worst; do
  echo "  $picture.bmp:"
  timed "$picture" 10 "$runs" "$converter $picture.bmp" "$floor $picture.bmp" "cp $picture.bmp copy.bmp"
  echo "    peak resident memory: ombrix2grf $(peak "$converter" "$picture.bmp") KiB, cp $(peak cp "$picture.bmp" copy.bmp) KiB"
done

# A photograph of the quality corpus, as bench/quality.sh prepares it.
convert /usr/share/backgrounds/mate/nature/Aqua.jpg -resize '640x400^' -gravity center -extent 640x400 +repage -strip \
  "PNG24:$work/photo.png"
convert /usr/share/backgrounds/mate/nature/Aqua.jpg -resize '4000x3000^' -gravity center -extent 4000x3000 +repage \
  -strip -sampling-factor 4:2:0 -quality 90 "$work/large.jpg"
echo
echo "img2grf on a 640 x 400 PNG photograph, beside ImageMagick's 16-colour reduction alone, medians of $rounds rounds of 10 runs:"
timed photo 2 10 "$img2grf -q photo.png -o photo.grf" "$img2grf -q --dither none photo.png -o photo-none.grf" \
  "convert photo.png -dither FloydSteinberg -colors 16 -type Palette BMP3:out.bmp"
echo "    peak resident memory: img2grf $(peak "$img2grf" -q photo.png -o photo.grf) KiB," \
  "convert $(peak convert photo.png -dither FloydSteinberg -colors 16 -type Palette BMP3:out.bmp) KiB"

# Large pictures, beside img2grf as it decoded before.
DECODERS_BASELINE=${DECODERS_BASELINE:-cd684ee}
before=$(img2grfAt "$DECODERS_BASELINE")
cp "$before" "$work/img2grf-$DECODERS_BASELINE"
echo
echo "img2grf on a 4000 x 3000 JPEG (4:2:0, quality 90) to a full-screen GRF, beside img2grf at $DECODERS_BASELINE" \
  "(stb_image), medians of 5 rounds of 3 runs:"
rounds=5 timed large 1 3 "$img2grf -q large.jpg -o large.grf" "$work/img2grf-$DECODERS_BASELINE -q large.jpg -o large-before.grf"
echo "    peak resident memory: img2grf $(peak "$img2grf" -q large.jpg -o large.grf) KiB," \
  "at $DECODERS_BASELINE $(peak "$work/img2grf-$DECODERS_BASELINE" -q large.jpg -o large-before.grf) KiB"
# 16384 x 16384 pixels of 16-bit RGB, ramps 256 pixels long that compress
# to a few megabytes, written row by row.
python3 - "$work/huge16.png" <<'PY'
import struct, sys, zlib
side = 16384
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
with open(sys.argv[1], "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 16, 2, 0, 0, 0)))
    packer = zlib.compressobj(6)
    row = b"\x00" + b"".join(struct.pack(">HHH", x % 256 * 256, 65535 - x % 256 * 256, 32768) for x in range(side))
    data = b"".join(packer.compress(row) for _ in range(side)) + packer.flush()
    out.write(chunk(b"IDAT", data) + chunk(b"IEND", b""))
PY
start=$(date +%s.%N)
huge=$(peak "$img2grf" -q huge16.png -o huge.grf)
echo "    a 16384 x 16384 16-bit PNG ($(( $(stat -c %s "$work/huge16.png") / 1024 )) KiB): img2grf peak resident memory $huge KiB," \
  "$(python3 -c "import time; print(f'{time.time() - $start:.1f}')") s"

echo
"$build/bench/convert_bench" --benchmark_min_time=0.5
