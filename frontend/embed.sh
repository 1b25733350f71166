#!/usr/bin/env bash
# Compiles a bundled page folder into a GResource C source and header:
#   embed.sh DIST OUT_BASE   ->  OUT_BASE.gresource.xml, OUT_BASE.c, OUT_BASE.h
# Every file of DIST is listed under /kestrale/page (index.html -> /kestrale/page/index.html).
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 DIST OUT_BASE" >&2; exit 2; }
dist=$1
out=$2
xml="$out.gresource.xml"
{
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<gresources>'
  echo '  <gresource prefix="/kestrale/page">'
  (cd "$dist" && find . -type f | LC_ALL=C sort) | while IFS= read -r file; do
    echo "    <file>${file#./}</file>"
  done
  echo '  </gresource>'
  echo '</gresources>'
} >"$xml"
glib-compile-resources --sourcedir="$dist" --c-name=kestrale_page --generate-source --target="$out.c" "$xml"
glib-compile-resources --sourcedir="$dist" --c-name=kestrale_page --generate-header --target="$out.h" "$xml"
