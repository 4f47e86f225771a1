#!/usr/bin/env bash
# Remakes the sample photos from pictures that Debian packages ship:
# ImageMagick's built-in images and the Adwaita icon theme. Each is cropped
# to the photo's 102:126 aspect ratio and scaled to 102 x 126.
set -euo pipefail
cd "$(dirname "$0")"
avatar=/usr/share/icons/Adwaita/512x512/status/avatar-default.png
# No time stamps or profiles, so that remaking gives the same files.
out=(-strip -define png:exclude-chunks=date,time)

convert wizard: -crop 210x259+30+30 +repage -resize '102x126!' "${out[@]}" resident-id.png
convert "$avatar" -crop 414x512+49+0 +repage -background '#3f7fbf' -flatten \
    -resize '102x126!' "${out[@]}" residence-permit.png
convert logo: -crop 220x272+330+100 +repage -resize '102x126!' "${out[@]}" permanent-residence.png
convert rose: -crop 37x46+17+0 +repage -resize '102x126!' "${out[@]}" permanent-residence-v2.png
