#!/bin/sh
# Regenerates the simple PNGs of the first theme (dark, one red accent).
# Usage: tools/gallery/make-skin-images.sh [resources/skin]
set -e
SKIN=${1:-$(dirname "$0")/../../resources/skin}
C=/usr/bin/convert
ACCENT='#FF4655'
DIM='#3A3F4B'
mkdir -p "$SKIN/common/device_ico" "$SKIN/Control" "$SKIN/power" "$SKIN/sysbtn" "$SKIN/key" \
         "$SKIN/hand" "$SKIN/macro" "$SKIN/gun" "$SKIN/icon"

# Background: a dark vertical gradient.
$C -size 64x64 gradient:'#1C1F26'-'#0F1115' "$SKIN/common/background.png"

# Device tile icons: a rounded glyph per family, four states each.
for fam in kb ms hard_mp soft_mp hd hub unknow; do
  case $fam in
    kb) glyph="roundrectangle 6,16 42,32 3,3" ;;
    ms) glyph="ellipse 24,24 11,16 0,360" ;;
    hard_mp|soft_mp) glyph="roundrectangle 5,12 43,36 5,5" ;;
    hd) glyph="arc 8,8 40,40 180,360" ;;
    hub) glyph="rectangle 14,14 34,34" ;;
    *) glyph="circle 24,24 24,12" ;;
  esac
  for st in normal selected synchro_normal synchro_selected; do
    col='#8A8F98'; case $st in *selected) col=$ACCENT ;; esac
    dot='#00000000'; case $st in synchro*) dot='#0099FF' ;; esac
    $C -size 48x48 xc:none -stroke "$col" -strokewidth 3 -fill none -draw "$glyph" \
       -stroke none -fill "$dot" -draw "circle 40,8 40,4" "$SKIN/common/device_ico/${fam}_device_${st}.png"
  done
done

# Slider tracks and thumbs (active stage in the accent colour).
$C -size 120x6 xc:none -fill "$ACCENT" -draw "roundrectangle 0,0 119,5 3,3" "$SKIN/Control/SliderBar_BK3.png"
$C -size 120x6 xc:none -fill "$DIM" -draw "roundrectangle 0,0 119,5 3,3" "$SKIN/Control/SliderBar_BK1.png"
$C -size 16x16 xc:none -fill white -stroke "$ACCENT" -strokewidth 2 -draw "circle 8,8 8,2" "$SKIN/Control/SliderBar2_Thumb.png"
$C -size 16x16 xc:none -fill '#C8CCD2' -stroke "$DIM" -strokewidth 2 -draw "circle 8,8 8,2" "$SKIN/Control/SliderBar1_Thumb.png"

# Power states and phone types.
for p in powered wuxian_powering powering power; do
  col='#2ECC71'; case $p in power) col='#8A8F98' ;; esac
  $C -size 28x16 xc:none -stroke "$col" -strokewidth 2 -fill none -draw "roundrectangle 1,1 23,14 2,2" \
     -fill "$col" -draw "rectangle 24,5 26,10" -draw "rectangle 4,4 16,11" "$SKIN/power/$p.png"
done
for p in iphone samsung other no_device; do
  col='#C8CCD2'; case $p in no_device) col="$DIM" ;; esac
  $C -size 16x28 xc:none -stroke "$col" -strokewidth 2 -fill none -draw "roundrectangle 1,1 14,26 3,3" \
     "$SKIN/power/Phone_type_$p.png"
done

# Title bar buttons and the update badge.
$C -size 12x12 xc:none -stroke '#C8CCD2' -strokewidth 2 -draw "line 2,2 10,10" -draw "line 10,2 2,10" "$SKIN/sysbtn/close.png"
$C -size 12x12 xc:none -stroke '#C8CCD2' -strokewidth 2 -draw "line 1,6 11,6" "$SKIN/sysbtn/min.png"
$C -size 12x12 xc:none -stroke '#C8CCD2' -strokewidth 2 -fill none -draw "rectangle 1,1 10,10" "$SKIN/sysbtn/max.png"
$C -size 10x10 xc:none -fill "$ACCENT" -draw "circle 5,5 5,1" "$SKIN/sysbtn/haveNewInfo.png"

# Key button images: a light glyph (tinted with the LED colour) and a "key set" mark.
$C -size 40x40 xc:none -fill white -draw "roundrectangle 4,4 35,35 6,6" -channel A -evaluate multiply 0.85 +channel "$SKIN/key/light.png"
$C -size 40x40 xc:none -fill "$ACCENT" -draw "polygon 28,4 36,4 36,12" "$SKIN/key/keyset.png"
$C -size 40x40 xc:'#262A33' -fill none -stroke "$DIM" -draw "roundrectangle 0,0 39,39 5,5" "$SKIN/key/key_normal.png"

# A picture wider and taller than its control (the pannable hand image).
$C -size 480x300 gradient:'#2B3040'-'#10131A' -fill none -stroke "$ACCENT" -strokewidth 3 \
   -draw "circle 240,150 240,60" -stroke '#0099FF' -draw "line 0,150 479,150" -draw "line 240,0 240,299" \
   "$SKIN/hand/hand.png"

# Recording mark.
$C -size 20x20 xc:none -fill "$ACCENT" -draw "circle 10,10 10,3" "$SKIN/macro/redio.png"

# Gun pictures for the recoil page (300x105 side views): rifle, carbine, sniper, machine gun.
GUN='#8A8F98'
$C -size 300x105 xc:none -fill "$GUN" \
   -draw "rectangle 205,38 290,44" -draw "rectangle 70,32 210,52" -draw "polygon 10,36 70,32 70,52 22,66 10,66" \
   -draw "polygon 118,52 136,52 144,90 126,92" -draw "polygon 170,52 182,52 176,72 164,72" \
   -fill "$ACCENT" -draw "rectangle 100,24 150,31" "$SKIN/gun/gun_0.png"
$C -size 300x105 xc:none -fill "$GUN" \
   -draw "rectangle 175,40 240,47" -draw "rectangle 85,34 180,56" -draw "polygon 40,40 85,38 85,48 48,58" \
   -draw "polygon 125,56 139,56 139,96 125,96" -draw "polygon 158,56 170,56 164,78 152,78" \
   -fill "$ACCENT" -draw "rectangle 105,28 140,33" "$SKIN/gun/gun_1.png"
$C -size 300x105 xc:none -fill "$GUN" \
   -draw "rectangle 175,42 296,47" -draw "rectangle 60,36 180,54" -draw "polygon 6,38 60,36 60,54 16,70 6,70" \
   -draw "polygon 150,54 162,54 156,74 144,74" -draw "rectangle 118,54 132,72" \
   -fill "$ACCENT" -draw "roundrectangle 90,20 160,32 6,6" -draw "rectangle 115,32 125,36" "$SKIN/gun/gun_2.png"
$C -size 300x105 xc:none -fill "$GUN" \
   -draw "rectangle 200,38 292,46" -draw "rectangle 60,30 205,56" -draw "polygon 8,34 60,30 60,56 18,64 8,64" \
   -draw "roundrectangle 110,56 160,84 8,8" -draw "polygon 180,56 192,56 186,76 174,76" \
   -draw "polygon 250,46 256,46 270,80 264,80" -draw "polygon 256,46 262,46 248,80 242,80" \
   -fill "$ACCENT" -draw "rectangle 90,24 180,29" "$SKIN/gun/gun_3.png"

# Window icons (107 main window and tray, 128 skin pop-up).
$C -size 64x64 xc:none -fill "$ACCENT" -draw "roundrectangle 4,4 59,59 12,12" -fill '#0F1115' \
   -draw "polygon 18,20 46,20 22,44 46,44 46,48 16,48 40,24 18,24" "$SKIN/icon/app.png"
cp "$SKIN/icon/app.png" "$SKIN/icon/skin.png"

# Skin picker presets: dark gradients, each with a tint of its own.
mkdir -p "$SKIN/skinbg" "$SKIN/update"
i=1
for pair in '#27407F-#0B0E17' '#4A2458-#0E0A12' '#145650-#080F10' '#5E2028-#100909' '#2F4A22-#0A0D08' '#44474F-#101114'; do
  $C -size 96x64 gradient:"$pair" "$SKIN/skinbg/bg_$i.png"
  i=$((i + 1))
done

# Settings window: the status mark and a row's done mark. The update badge sits in the
# top-right corner of the 40 px settings button it is drawn over.
$C -size 32x32 xc:none -fill none -stroke "$ACCENT" -strokewidth 3 -draw "circle 16,16 16,3" \
   -stroke '#E6E6E6' -strokewidth 3 -draw "line 16,9 16,18" -draw "point 16,23" "$SKIN/update/status.png"
$C -size 24x24 xc:none -fill '#2ECC71' -draw "circle 12,12 12,1" -stroke '#0F1115' -strokewidth 3 -fill none \
   -draw "polyline 6,12 10,16 18,8" "$SKIN/update/done.png"
$C -size 40x40 xc:none -fill "$ACCENT" -stroke '#1E2128' -strokewidth 2 -draw "circle 31,9 31,3" "$SKIN/sysbtn/haveNewInfo.png"
