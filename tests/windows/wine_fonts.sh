#!/bin/sh
# Gives a Wine prefix the wizard's design fonts (Tahoma, Tahoma bold, MS Sans
# Serif): a fresh prefix draws them as DejaVu Sans, whose wider letters would
# move every measured text.
#   wine_fonts.sh PREFIX
set -eu
prefix="${1:?usage: wine_fonts.sh PREFIX}"
fonts="$prefix/drive_c/windows/Fonts"
[ -d "$prefix/drive_c/windows" ] || {
  echo "wine_fonts.sh: no Wine prefix at $prefix" >&2
  exit 1
}
mkdir -p "$fonts"
for font in tahoma.ttf tahomabd.ttf sserife.fon; do
  # Real copies: the prefix must not share a file with the build machine's.
  [ -f "$fonts/$font" ] || cp "/usr/share/wine/fonts/$font" "$fonts/$font"
done
