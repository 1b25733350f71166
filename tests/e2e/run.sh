#!/usr/bin/env bash
# End-to-end tests: the real launcher under Xvfb (a private one unless DISPLAY is set),
# driven through WebKitWebDriver. One launcher at a time. Exits non-zero on failure.
#   KESTRALE_LAUNCHER   an automation build of kestrale-launcher (default: build/dev)
#   KESTRALE_DEVSERVER  the service double, for the tests that need it (optional)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export KESTRALE_LAUNCHER=${KESTRALE_LAUNCHER:-$here/../../build/dev/src/host/gtk/kestrale-launcher}
if [ ! -x "$KESTRALE_LAUNCHER" ]; then
  echo "e2e: no launcher at $KESTRALE_LAUNCHER (build the dev preset first)" >&2
  exit 1
fi
cd "$here"
# A test file whose process lingers after its tests must not hold up the run.
exec node --test --test-concurrency=1 --test-force-exit --test-timeout=600000 --test-reporter=tap ./*.test.mjs
