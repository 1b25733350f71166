#!/usr/bin/env bash
# Builds the page (automation off) into a temporary folder and runs the page tests
# against it in headless Chromium. Exits non-zero when a test fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dist=$(mktemp -d)
trap 'rm -rf "$dist"' EXIT
if [ ! -d "$here/node_modules/playwright-core" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
fi
"$here/../../frontend/build.sh" "$dist" --service-url=https://service.test --invite-url=https://invite.test/kestrale
cd "$here"
# Test files given on the command line, else all of them.
if [ $# -gt 0 ]; then files=("$@"); else files=(./*.test.js); fi
KESTRALE_PAGE_DIST="$dist" node --test --test-concurrency=2 --test-reporter=tap "${files[@]}"
