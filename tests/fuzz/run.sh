#!/usr/bin/env bash
# Runs the TNEF fuzzer for SECONDS (default 1800) on one job. New inputs
# go to tests/fuzz/out/corpus, findings to tests/fuzz/out/ as crash-*, leak-*, timeout-*.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$here/out"
seconds="${1:-1800}"
[ -x "$out/tnef_fuzzer" ] || "$here/build.sh"
cd "$out"
exec ./tnef_fuzzer -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$out/" corpus seeds
