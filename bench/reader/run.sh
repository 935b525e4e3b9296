#!/usr/bin/env bash
# Reader benchmark: quillbox-cli read beside GMime's own parse of the same
# files (gmime_parse.c, built here), on one message with a SIZE_MB attachment
# and on COUNT small everyday messages. Prints the best wall time of RUNS
# runs, peak resident memory, MB/s, messages/s and the ratio to GMime.
#
#   bench/reader/run.sh [QUILLBOX_CLI]     (env: RUNS=3, SIZE_MB=50, COUNT=1000, WORK=/tmp/...)
#
# The small messages are timed twice: all in one process (the reader's own
# cost, as in the window) and one process per message (what a script that
# calls quillbox-cli per file pays, start-up included).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

cli="${1:-${QUILLBOX_CLI:-}}"
if [ -z "$cli" ]; then
  for c in "$root/build/bin/quillbox-cli" "$root"/build*/bin/quillbox-cli; do
    [ -x "$c" ] && { cli="$c"; break; }
  done
fi
[ -x "$cli" ] || { echo "quillbox-cli not found; build it or pass its path" >&2; exit 2; }
command -v cc >/dev/null && pkg-config --exists gmime-3.0 \
  || { echo "needs a C compiler and libgmime-3.0-dev (scripts/install-deps.sh)" >&2; exit 2; }
if [ ! -x /usr/bin/time ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends time >/dev/null
fi

RUNS="${RUNS:-3}"
SIZE_MB="${SIZE_MB:-50}"
COUNT="${COUNT:-1000}"
WORK="${WORK:-$(mktemp -d "${TMPDIR:-/tmp}/reader-bench.XXXXXX")}"
trap 'rm -rf "$WORK"' EXIT

# shellcheck disable=SC2046
cc -O2 -o "$WORK/gmime_parse" "$here/gmime_parse.c" $(pkg-config --cflags --libs gmime-3.0)
python3 "$here/make_corpus.py" "$WORK/corpus" "$SIZE_MB" "$COUNT"
big="$WORK/corpus/big.eml"
small=("$WORK"/corpus/small/*.eml)
big_bytes=$(stat -c %s "$big")
small_bytes=$(cat "${small[@]}" | wc -c)
cat "$big" "${small[@]}" >/dev/null # same page-cache state for everyone
mkdir -p "$WORK/wd"
printf '%s\n' "${small[@]}" >"$WORK/small.list"
echo "big message: $big_bytes bytes ($SIZE_MB MB attachment); $COUNT small messages: $small_bytes bytes"

# measure NAME COMMAND: best wall seconds and peak RSS (KB) of RUNS runs.
measure() {
  local name="$1" cmd="$2" best="" peak=0
  for _ in $(seq "$RUNS"); do
    /usr/bin/time -v -o "$WORK/time.txt" bash -c "$cmd" >"$WORK/out.txt" 2>"$WORK/err.txt" \
      || { echo "$name failed: $(tail -3 "$WORK/err.txt")" >&2; }
    local wall rss
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,t,":"); s=0; for(i=1;i<=n;i++) s=s*60+t[i]; print s}' "$WORK/time.txt")
    rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$WORK/time.txt")
    if [ -z "$best" ] || awk "BEGIN{exit !($wall < $best)}"; then best="$wall"; fi
    [ "$rss" -gt "$peak" ] && peak="$rss"
  done
  echo "$name $best $peak" >>"$WORK/results.txt"
}

: >"$WORK/results.txt"
read_cmd="'$cli' --workdir '$WORK/wd' read --json"
measure cli_big "$read_cmd '$big'"
measure gmime_big "'$WORK/gmime_parse' '$big'"
measure cli_batch "xargs -d '\n' $read_cmd <'$WORK/small.list'"
measure gmime_batch "xargs -d '\n' '$WORK/gmime_parse' <'$WORK/small.list'"
RUNS=1 measure cli_each "xargs -d '\n' -n1 $read_cmd <'$WORK/small.list'"
RUNS=1 measure gmime_each "xargs -d '\n' -n1 '$WORK/gmime_parse' <'$WORK/small.list'"

awk -v big="$big_bytes" -v small="$small_bytes" -v count="$COUNT" '
  { t[$1] = $2; m[$1] = $3 }
  function row(label, k, bytes, n) {
    printf "%-34s %8.3f s %9.1f MB/s %9.0f msg/s %8d KB peak RSS\n", label, t[k], bytes / 1048576 / t[k], n / t[k], m[k]
  }
  END {
    row("quillbox-cli read, big", "cli_big", big, 1)
    row("GMime parse, big", "gmime_big", big, 1)
    row("quillbox-cli read, small, 1 process", "cli_batch", small, count)
    row("GMime parse, small, 1 process", "gmime_batch", small, count)
    row("quillbox-cli read, small, per file", "cli_each", small, count)
    row("GMime parse, small, per file", "gmime_each", small, count)
    printf "ratio reader / GMime, big message:    %.2f (target <= 1.5)\n", t["cli_big"] / t["gmime_big"]
    printf "ratio reader / GMime, small messages: %.2f (target <= 1.5)\n", t["cli_batch"] / t["gmime_batch"]
    printf "ratio reader / GMime, small, per file: %.2f (process start-up included)\n", t["cli_each"] / t["gmime_each"]
    printf "peak memory / file size, big message: %.2f\n", m["cli_big"] * 1024 / big
  }' "$WORK/results.txt"
