#!/usr/bin/env bash
# Second command of the README: the same set-up, then the whole test suite.
# The last line printed is CTest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
export QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox"   # tests run as root in CI; the program itself keeps the sandbox
# The store's server-mode tests run against a Firebird server of their own,
# stopped again (quietly) however the run ends.
FB_SERVER="$PWD/scripts/firebird-test-server.sh"
trap '"$FB_SERVER" stop >/dev/null 2>&1 || true' EXIT
eval "$("$FB_SERVER" start)"
cd build
# Tests that open windows get a virtual display of their own. The test
# NonRoot.EndToEnd (label nonroot) runs quillbox-cli and the window as an
# ordinary user: when this script runs as root, as a system user it makes.
# CTest lists skipped tests after its summary; the summary is repeated as the
# last line, so that a run is judged by it.
rc=0
mkdir -p Testing
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j2 "$@" 2>&1 | tee Testing/ctest-output.log || rc=$?
grep -E '^[0-9]+% tests passed' Testing/ctest-output.log | tail -1 || true
exit "$rc"
