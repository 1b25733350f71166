#!/usr/bin/env bash
# Renders the page's five images from the HTML/SVG sources beside this script with
# headless Chromium, then writes them into frontend/assets/. The results are
# committed, so the build never runs this.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
assets="$here/../../frontend/assets"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

emblem=$(cat "$here/emblem.svg.inc")

# shot SOURCE WIDTH HEIGHT OUT.png
shot() {
  local page="$work/$(basename "$1")"
  EMBLEM="$emblem" python3 -c 'import os,sys; sys.stdout.write(open(sys.argv[1]).read().replace("@EMBLEM@", os.environ["EMBLEM"]))' "$here/$1" >"$page"
  chromium --headless=new --no-sandbox --disable-gpu --hide-scrollbars \
    --force-device-scale-factor=1 --default-background-color=00000000 \
    --window-size="$2,$3" --screenshot="$4" "file://$page" >/dev/null 2>&1
}

shot icon.html 512 512 "$work/icon.png"
shot favicon.html 512 512 "$work/favicon.png"
shot lockup.html 3200 760 "$work/lockup.png"
shot wotlk.html 512 256 "$work/wotlk.png"
shot landscape.html 2400 1350 "$work/landscape.png"

mkdir -p "$assets"
convert "$work/icon.png" -strip -define png:compression-level=9 "PNG32:$assets/kestrale-icon-512.png"
convert "$work/favicon.png" -strip -define png:compression-level=9 "PNG32:$assets/kestrale-favicon-512.png"
convert "$work/lockup.png" -strip -define png:compression-level=9 "PNG32:$assets/kestrale-lockup-horizontal-3200.png"
convert "$work/wotlk.png" -strip -define png:compression-level=9 "PNG32:$assets/wotlk-logo.png"
convert "$work/landscape.png" -strip -quality 82 -define webp:method=6 "$assets/lk-combat.webp"
identify "$assets"/*
