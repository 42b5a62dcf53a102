#!/usr/bin/env bash
# The quality corpus: pictures of seven kinds, each cut to 640 x 400, made
# from files of the Debian packages that scripts/setup.sh bench installs.
# The kind is the first word of each name:
#   photo      photographs (mate-backgrounds)
#   grey       black-and-white photographs: photographs with R = G = B
#   gradient   smooth gradients (desktop-base's wallpapers, and a grey ramp)
#   drawing    drawings and logos (tuxpaint-data, mate-backgrounds)
#   cartoon    cartoons and game art (frozen-bubble-data, pingus-data, crawl-tiles-data)
#   text       text and screenshots (a licence text and a terminal, set in
#              fonts-dejavu-core)
#   pixel      pixel art (crawl-tiles-data's tiles, doubled)
#
#   bench/corpus.sh FOLDER
set -euo pipefail
out=${1:?usage: bench/corpus.sh FOLDER}
mkdir -p "$out"
mate=/usr/share/backgrounds/mate
crawl=/usr/share/crawl/dat/tiles
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
mono=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf

# Scaled to cover 640 x 400 and cut in the middle, as 24-bit PNG.
cover() { convert "$1" -resize '640x400^' -gravity center -extent 640x400 +repage -strip "PNG24:$out/$2.png"; }
# The same from an SVG, drawn at the size it is shown.
cover_svg() { rsvg-convert -w 1280 "$1" -o "$out/$2.svg.png" && cover "$out/$2.svg.png" "$2" && rm "$out/$2.svg.png"; }
# An SVG drawn whole on white, in the middle of 640 x 400.
centred_svg() {
  rsvg-convert -b white -h 360 "$1" -o "$out/$2.svg.png"
  convert "$out/$2.svg.png" -resize '600x360>' -background white -gravity center -extent 640x400 -strip "PNG24:$out/$2.png"
  rm "$out/$2.svg.png"
}
# A region of a picture, at its own pixels, doubled to 640 x 400 without smoothing.
doubled() { convert "$1" -crop "320x200+$2+$3" +repage -background black -flatten -filter point -resize 200% -strip "PNG24:$out/$4.png"; }

for name in Aqua FreshFlower LadyBird Wood; do
  cover "$mate/nature/$name.jpg" "photo-$name"
done
for name in Dune Storm TwoWings; do
  convert "$mate/nature/$name.jpg" -resize '640x400^' -gravity center -extent 640x400 +repage -colorspace Gray \
    -colorspace sRGB -type TrueColor -strip "PNG24:$out/grey-$name.png"
done

for theme in joy lines spacefun; do
  cover_svg "/usr/share/desktop-base/$theme-theme/wallpaper/contents/images/1920x1200.svg" "gradient-$theme"
done
convert -size 400x640 gradient:black-white -rotate 90 -colorspace sRGB -type TrueColor -strip "PNG24:$out/gradient-greyramp.png"

centred_svg /usr/share/tuxpaint/images/title-tuxpaint.svg drawing-tuxpainttitle
centred_svg /usr/share/tuxpaint/images/tuxpaint-icon.svg drawing-tuxpainticon
cover_svg /usr/share/tuxpaint/starters/elephant.svg drawing-elephant
cover "$mate/desktop/MATE-Stripes-Light.png" drawing-matelogo

cover /usr/share/games/frozen-bubble/gfx/menu/back_start.png cartoon-frozenbubble
cover /usr/share/games/pingus/data/images/worldmaps/tutorial_layer0.jpg cartoon-pingusmap
cover "$crawl/title_denzi_dragon.png" cartoon-dragon
cover "$crawl/title_baconkid_gastronok.png" cartoon-gastronok

# A licence page, and a terminal: light text on near-black, a coloured prompt.
convert -size 640x400 xc:white -fill black -font "$font" -pointsize 11 \
  -annotate +8+14 "$(fold -s -w 105 /usr/share/common-licenses/GPL-3 | head -n 29)" -strip "PNG24:$out/text-licence.png"
convert -size 640x400 xc:'#121212' -font "$mono" -pointsize 13 \
  -fill '#5fd75f' -annotate +8+20 'user@turboatm:~$' -fill '#d0d0d0' -annotate +150+20 'ls -l /usr/share/games' \
  -fill '#d0d0d0' -annotate +8+40 "$(printf '%s\n' 'total 12' \
    'drwxr-xr-x  4 root root 4096 Dec 12 12:00 crawl' 'drwxr-xr-x 10 root root 4096 Dec 12 12:00 frozen-bubble' \
    'drwxr-xr-x  3 root root 4096 Dec 12 12:00 pingus' 'drwxr-xr-x  2 root root 4096 Dec 12 12:00 turboatm')" \
  -fill '#5fd75f' -annotate +8+230 'user@turboatm:~$' -fill '#d0d0d0' -annotate +150+230 'img2grf --help | head -4' \
  -annotate +8+250 'usage: img2grf [OPTIONS] INPUT...' \
  -annotate +8+270 'Converts any picture into the GRF picture file that shows it best.' \
  -strip "PNG24:$out/text-terminal.png"
convert -size 640x400 xc:'#f4f4f4' -font "$font" -fill '#1a3d7c' -pointsize 28 -annotate +20+50 'TurboATM club meeting' \
  -fill '#333333' -pointsize 15 -annotate +20+90 'Saturday, 14:00, in the hall behind the library.' \
  -fill '#b22222' -annotate +20+120 'Bring your own floppies!' \
  -fill '#1a7c3d' -annotate +20+150 'Demos: GRF pictures, music, the new loader.' \
  -fill '#1a3d7c' -draw 'rectangle 20,180 620,184' \
  -fill '#333333' -pointsize 12 -annotate +20+210 "$(head -c 700 /usr/share/common-licenses/Apache-2.0 | fold -w 95)" \
  -strip "PNG24:$out/text-notice.png"

doubled "$crawl/floor.png" 0 0 pixel-floor
doubled "$crawl/main.png" 0 0 pixel-items
doubled "$crawl/player.png" 0 320 pixel-player
