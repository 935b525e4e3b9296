#!/usr/bin/env bash
# First command of the README: set up a fresh Debian 12 machine, build, and
# start Quillbox on its embedded database.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh quillbox quillbox-cli
exec build/bin/quillbox "$@"
