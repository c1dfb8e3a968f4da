#!/usr/bin/env bash
# Installs the browser tests' driver (puppeteer-core, which never downloads a browser) from the
# lockfile, unless the installed one already matches it.
set -euo pipefail
cd "$(dirname "$0")"
if [ -f node_modules/.mindi-lock ] && cmp -s package-lock.json node_modules/.mindi-lock; then
  exit 0
fi
npm ci --no-audit --no-fund
cp package-lock.json node_modules/.mindi-lock
