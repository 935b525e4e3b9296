#!/usr/bin/env bash
# Second command of the README: the same set-up, then the whole test suite.
# The last line printed is CTest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
export QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox"   # tests run as root in CI; the program itself keeps the sandbox
cd build
# Tests that open windows get a virtual display of their own.
exec xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j2 "$@"
