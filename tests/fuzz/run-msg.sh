#!/usr/bin/env bash
# Runs the .msg fuzzer for SECONDS (default 1800) on one job. New inputs go
# to tests/fuzz/out/msg-corpus, findings to tests/fuzz/out/ as msg-crash-*,
# msg-leak-*, msg-timeout-*.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$here/out"
seconds="${1:-1800}"
[ -x "$out/msg_fuzzer" ] || "$here/build-msg.sh"
cd "$out"
# Full stacks for allocations: libglib and libgsf have no frame pointers,
# and the suppression must see the libgsf function that leaked.
export ASAN_OPTIONS="fast_unwind_on_malloc=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$here/msg-lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
exec ./msg_fuzzer -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=1048576 \
  -artifact_prefix="$out/msg-" msg-corpus msg-seeds msg-damaged-seeds
