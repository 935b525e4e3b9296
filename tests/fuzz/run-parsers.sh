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
# Full stacks for allocations: GLib and GMime have no frame pointers.
export ASAN_OPTIONS="fast_unwind_on_malloc=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$here/parsers-lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
exec ./"${name}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=1048576 \
  -jobs=1 -workers=1 -artifact_prefix="$out/${name}-" "${name}-corpus" "${name}-seeds"
