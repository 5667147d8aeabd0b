#!/usr/bin/env bash
# Installs what is missing, builds the page and serves it on 127.0.0.1.
#   scripts/run-web.sh [PORT]     (default 8080)
# Open the address it prints in a browser; the page loads only index.html,
# tarvo.js and tarvo.wasm.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh --web
build=${TARVO_WEB_BUILD_DIR:-build-web}
bash web/build.sh "$build"
exec /usr/bin/python3 web/serve.py "$build/dist" "${1:-8080}"
