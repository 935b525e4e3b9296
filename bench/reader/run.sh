#!/usr/bin/env bash
# Reader benchmark: quillbox-cli read beside GMime's own parse of the same
# files (gmime_parse.c, built here), on one message with a SIZE_MB attachment
# and on COUNT small everyday messages. Prints CPU and wall time (the best of
# RUNS runs), peak resident memory, MB/s, messages/s and the ratio to GMime.
#
#   bench/reader/run.sh [QUILLBOX_CLI]  (env: RUNS=5, SIZE_MB=50, COUNT=1000, PER_FILE=0, WORK=/tmp/...)
#
# The small messages are read all in one process (the reader's own cost, as
# in the window); PER_FILE=1 also times one process per message, what a
# script calling quillbox-cli per file pays, start-up included. Start-up is
# measured on a tiny message and also shown taken out of the ratios.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

source "$here/../find-cli.sh"
command -v cc >/dev/null && pkg-config --exists gmime-3.0 \
  || { echo "needs a C compiler and libgmime-3.0-dev (scripts/install-deps.sh)" >&2; exit 2; }
if [ ! -x /usr/bin/time ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends time >/dev/null
fi

RUNS="${RUNS:-5}"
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

# measure NAME COMMAND: of RUNS runs, the one with the least CPU time (user +
# system, which other load on the machine disturbs less than wall time);
# records its CPU and wall seconds and the peak resident memory (KB).
measure() {
  local name="$1" cmd="$2" best_cpu="" best_wall="" peak=0
  for _ in $(seq "$RUNS"); do
    /usr/bin/time -v -o "$WORK/time.txt" bash -c "$cmd" >"$WORK/out.txt" 2>"$WORK/err.txt" \
      || { echo "$name failed: $(tail -3 "$WORK/err.txt")" >&2; }
    local wall cpu rss
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,t,":"); s=0; for(i=1;i<=n;i++) s=s*60+t[i]; print s}' "$WORK/time.txt")
    cpu=$(awk -F': ' '/User time|System time/ {s+=$2} END {print s}' "$WORK/time.txt")
    rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$WORK/time.txt")
    if [ -z "$best_cpu" ] || awk "BEGIN{exit !($cpu < $best_cpu)}"; then best_cpu="$cpu"; best_wall="$wall"; fi
    [ "$rss" -gt "$peak" ] && peak="$rss"
  done
  echo "$name $best_cpu $best_wall $peak" >>"$WORK/results.txt"
}

printf 'Subject: start-up\n\nx\n' >"$WORK/tiny.eml"
: >"$WORK/results.txt"
read_cmd="'$cli' --workdir '$WORK/wd' read --json"
measure cli_start "$read_cmd '$WORK/tiny.eml'"
measure gmime_start "'$WORK/gmime_parse' '$WORK/tiny.eml'"
measure cli_big "$read_cmd '$big'"
measure gmime_big "'$WORK/gmime_parse' '$big'"
measure cli_batch "xargs -d '\n' $read_cmd <'$WORK/small.list'"
measure gmime_batch "xargs -d '\n' '$WORK/gmime_parse' <'$WORK/small.list'"
if [ "${PER_FILE:-0}" = 1 ]; then
  RUNS=1 measure cli_each "xargs -d '\n' -n1 $read_cmd <'$WORK/small.list'"
  RUNS=1 measure gmime_each "xargs -d '\n' -n1 '$WORK/gmime_parse' <'$WORK/small.list'"
fi

awk -v big="$big_bytes" -v small="$small_bytes" -v count="$COUNT" '
  { cpu[$1] = $2; wall[$1] = $3; rss[$1] = $4 }
  function row(label, k, bytes, n) {
    printf "%-36s %7.3f s CPU %7.3f s wall %8.1f MB/s %8.0f msg/s %7d KB peak RSS\n",
           label, cpu[k], wall[k], bytes / 1048576 / cpu[k], n / cpu[k], rss[k]
  }
  # the program'"'"'s own start-up taken out, floored so that noise cannot divide by zero
  function net(k, s) { return (cpu[k] - cpu[s] > 0.001) ? cpu[k] - cpu[s] : 0.001 }
  END {
    printf "%-36s %7.3f s CPU (quillbox-cli), %.3f s (GMime program)\n", "start-up, tiny message", cpu["cli_start"], cpu["gmime_start"]
    row("quillbox-cli read, big", "cli_big", big, 1)
    row("GMime parse, big", "gmime_big", big, 1)
    row("quillbox-cli read, small, 1 process", "cli_batch", small, count)
    row("GMime parse, small, 1 process", "gmime_batch", small, count)
    if ("cli_each" in cpu) {
      row("quillbox-cli read, small, per file", "cli_each", small, count)
      row("GMime parse, small, per file", "gmime_each", small, count)
    }
    printf "reader / GMime, big:   %.2f, start-up taken out %.2f (target <= 1.5)\n",
           cpu["cli_big"] / cpu["gmime_big"], net("cli_big", "cli_start") / net("gmime_big", "gmime_start")
    printf "reader / GMime, small: %.2f, start-up taken out %.2f (target <= 1.5)\n",
           cpu["cli_batch"] / cpu["gmime_batch"], net("cli_batch", "cli_start") / net("gmime_batch", "gmime_start")
    if ("cli_each" in cpu) printf "reader / GMime, small, per file: %.2f (start-up included)\n", cpu["cli_each"] / cpu["gmime_each"]
    printf "peak memory / file size, big: %.2f\n", rss["cli_big"] * 1024 / big
  }' "$WORK/results.txt"
