#!/usr/bin/env bash
# Bundles the page into OUTDIR: index.html, assets/app.js, assets/app.css, the images
# and the Inter font files. Needs only esbuild (no npm) so the product build stays offline.
#
#   build.sh OUTDIR [--automation] [--service-url=URL] [--invite-url=URL]
#
# --automation exposes the back-end channel to end-to-end tests; never in a release.
set -euo pipefail

usage() {
  echo "usage: $0 OUTDIR [--automation] [--service-url=URL] [--invite-url=URL]" >&2
  exit 2
}

[ $# -ge 1 ] || usage
out=$1
shift
automation=false
service_url="https://kestrale.fr"
invite_url="https://discord.gg/kestrale"
for arg in "$@"; do
  case "$arg" in
    --automation) automation=true ;;
    --service-url=*) service_url="${arg#*=}" ;;
    --invite-url=*) invite_url="${arg#*=}" ;;
    *) usage ;;
  esac
done

here=$(cd "$(dirname "$0")" && pwd)
font_dir=${KESTRALE_INTER_DIR:-/usr/share/fonts/opentype/inter}

# A JavaScript string literal for esbuild's --define.
js_string() {
  local s=${1//\\/\\\\}
  s=${s//\"/\\\"}
  printf '"%s"' "$s"
}

mkdir -p "$out/assets/fonts"
esbuild "app=$here/src/main.js" "app=$here/src/style/app.css" \
  --bundle --minify --format=esm --target=es2020 --log-level=warning \
  --outdir="$out/assets" \
  --external:/assets/* \
  --define:KESTRALE_AUTOMATION="$automation" \
  --define:KESTRALE_SERVICE_BASE_URL="$(js_string "$service_url")" \
  --define:KESTRALE_COMMUNITY_INVITE_URL="$(js_string "$invite_url")"

cp "$here/index.html" "$out/index.html"
cp "$here"/assets/*.png "$here"/assets/*.webp "$out/assets/"
for weight in Light Regular Medium SemiBold Bold; do
  cp "$font_dir/Inter-$weight.otf" "$out/assets/fonts/"
done
