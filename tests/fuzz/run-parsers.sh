#!/usr/bin/env bash
# Runs one of the fuzzers built by build-parsers.sh (mail, mbox or lists)
# for SECONDS (default 1800) on one job. New inputs go to
# tests/fuzz/out/NAME-corpus, findings to tests/fuzz/out/ as NAME-crash-*,
# NAME-leak-*, NAME-timeout-*.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$here/out"
name="${1:?mail, mbox or lists}"
seconds="${2:-1800}"
[ -x "$out/${name}_fuzzer" ] || "$here/build-parsers.sh"
cd "$out"
# The harnesses write their scratch files for every input: keep them in memory.
[ -d /dev/shm ] && export TMPDIR="${TMPDIR:-/dev/shm}"
export LSAN_OPTIONS="suppressions=$here/parsers-lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
exec ./"${name}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=1048576 \
  -jobs=1 -workers=1 -artifact_prefix="$out/${name}-" "${name}-corpus" "${name}-seeds"
