#!/usr/bin/env bash
# Host benchmarks: the launcher against bench/baseline, in one run, as ratios.
# Both programs run under one private Xvfb (or $DISPLAY); build them first, ideally
# in Release with KESTRALE_AUTOMATION=ON (the round trips are measured through WebDriver):
#   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRALE_AUTOMATION=ON
#   ninja -C build/bench kestrale-launcher kestrale-bench-baseline
#   bench/host/run.sh [build/bench] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/bench}" && pwd)
runs=${2:-5}
launcher=$build/src/host/gtk/kestrale-launcher
baseline=$build/bench/baseline/kestrale-bench-baseline
for p in "$launcher" "$baseline"; do
  [ -x "$p" ] || { echo "bench: missing $p" >&2; exit 1; }
done
export KESTRALE_LAUNCHER=$launcher
exec node "$root/bench/host/measure.mjs" "$launcher" "$baseline" "$runs"
