#!/usr/bin/env bash
# Draws the three pictures delivered with the program (our own artwork) into
# resources/pictures/: the program logo, the platform logo and the About background.
# Needs ImageMagick. Run again after changing a drawing and commit the PNGs.
set -euo pipefail
cd "$(dirname "$0")/../resources/pictures"
FONT_BOLD=DejaVu-Sans-Bold
FONT=DejaVu-Sans

# long.png: white book emblem and name on a transparent ground (shown on blue panels).
convert -size 640x160 xc:none \
    -fill white -stroke none \
    -draw "roundrectangle 8,16 136,144 22,22" \
    -fill '#2596BE' \
    -draw "polygon 40,44 70,52 70,120 40,112" \
    -draw "polygon 104,44 74,52 74,120 104,112" \
    -fill white -stroke '#2596BE' -strokewidth 3 \
    -draw "line 46,64 64,69" -draw "line 46,80 64,85" -draw "line 46,96 64,101" \
    -draw "line 98,64 80,69" -draw "line 98,80 80,85" -draw "line 98,96 80,101" \
    -stroke none -fill white \
    -font "$FONT_BOLD" -pointsize 52 -annotate +160+84 'TessaronSuite' \
    -font "$FONT" -pointsize 34 -annotate +162+130 'Documentation Viewer' \
    -trim +repage -bordercolor none -border 8 \
    PNG32:long.png

# qvt_long.png: the platform emblem, three stacked tiles and a caption on a dark ground.
convert -size 310x120 gradient:'#3A3F4B'-'#1E2128' \
    -fill '#7FC97F' -draw "polygon 38,30 70,14 102,30 70,46" \
    -fill '#5B9BD5' -draw "polygon 38,30 70,46 70,86 38,70" \
    -fill '#E8745A' -draw "polygon 102,30 70,46 70,86 102,70" \
    -fill white -font "$FONT" -pointsize 17 -annotate +118+52 'Built with' \
    -font "$FONT_BOLD" -pointsize 30 -annotate +118+86 'GTK 3' \
    PNG32:qvt_long.png

# v4_bg.png: the About background, soft diagonal bands over the program's blue.
convert -size 992x544 gradient:'#2FA6CF'-'#14607E' \
    \( -size 992x544 xc:none -fill 'rgba(255,255,255,0.08)' \
       -draw "polygon 0,380 992,120 992,260 0,544" \
       -fill 'rgba(255,255,255,0.06)' -draw "polygon 0,200 992,0 992,80 0,330" \
       -fill 'rgba(0,0,0,0.10)' -draw "polygon 0,544 992,330 992,544" \) \
    -composite PNG24:v4_bg.png
ls -l long.png qvt_long.png v4_bg.png
