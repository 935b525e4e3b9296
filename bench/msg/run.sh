#!/usr/bin/env bash
# .msg reader benchmark: quillbox-cli read of one generated item with a
# SIZE_MB attachment beside the same message as an .eml file (make_item.c
# writes both), and of every .msg item of the test corpus in one process.
# Prints CPU and wall time (the best of RUNS runs) and peak resident memory.
# Targets: the item within 1.5 times the .eml's time, and memory that does
# not grow with the attachment (well under one copy of it).
#
#   bench/msg/run.sh [QUILLBOX_CLI]   (env: RUNS=5, SIZE_MB=50, WORK=/tmp/...)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

source "$here/../find-cli.sh"
command -v cc >/dev/null && pkg-config --exists libgsf-1 \
  || { echo "needs a C compiler and libgsf-1-dev (scripts/install-deps.sh)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (the time package)" >&2; exit 2; }

RUNS="${RUNS:-5}"
SIZE_MB="${SIZE_MB:-50}"
WORK="${WORK:-$(mktemp -d "${TMPDIR:-/tmp}/msg-bench.XXXXXX")}"
trap 'rm -rf "$WORK"' EXIT

# shellcheck disable=SC2046
cc -O2 -o "$WORK/make_item" "$here/make_item.c" $(pkg-config --cflags --libs libgsf-1)
"$WORK/make_item" "$WORK/big.msg" "$WORK/big.eml" "$SIZE_MB"
mkdir -p "$WORK/wd"
find "$root/tests/corpus/msg" -name '*.msg' -print0 | sort -z >"$WORK/corpus.list"
corpus_count=$(tr -cd '\0' <"$WORK/corpus.list" | wc -c)

# The set-up did what it says: both files hold the attachment, and both
# read as the same message with it listed.
for f in big.msg big.eml; do
  size=$(stat -c %s "$WORK/$f")
  [ "$size" -gt $((SIZE_MB * 1024 * 1024)) ] || { echo "$f is only $size bytes" >&2; exit 1; }
  "$cli" --workdir "$WORK/wd" read --json "$WORK/$f" >"$WORK/$f.json"
  python3 - "$WORK/$f.json" <<'PY' || { echo "$f did not read as the generated message" >&2; exit 1; }
import json, sys
d = json.load(open(sys.argv[1]))
assert d["MessageSubject"] == "Quarterly figures", d["MessageSubject"]
assert d["MessageId"] == "<bench-0001@example.jp>", d["MessageId"]
assert "figures.bin" in d["Attachments"], d["Attachments"]
PY
done
echo "item: $(stat -c %s "$WORK/big.msg") bytes as .msg, $(stat -c %s "$WORK/big.eml") bytes as .eml ($SIZE_MB MB attachment); $corpus_count corpus items"

# measure NAME COMMAND: of RUNS runs, the one with the least CPU time;
# records its CPU and wall seconds and the peak resident memory (KB).
measure() {
  local name="$1" cmd="$2" best_cpu="" best_wall="" peak=0
  for _ in $(seq "$RUNS"); do
    /usr/bin/time -v -o "$WORK/time.txt" bash -c "$cmd" >"$WORK/out.txt" 2>"$WORK/err.txt" || true
    local wall cpu rss
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,t,":"); s=0; for(i=1;i<=n;i++) s=s*60+t[i]; print s}' "$WORK/time.txt")
    cpu=$(awk -F': ' '/User time|System time/ {s+=$2} END {print s}' "$WORK/time.txt")
    rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$WORK/time.txt")
    if [ -z "$best_cpu" ] || awk "BEGIN{exit !($cpu < $best_cpu)}"; then best_cpu="$cpu"; best_wall="$wall"; fi
    [ "$rss" -gt "$peak" ] && peak="$rss"
  done
  echo "$name $best_cpu $best_wall $peak" >>"$WORK/results.txt"
}

: >"$WORK/results.txt"
read_cmd="'$cli' --workdir '$WORK/wd' read --json"
measure msg_big "$read_cmd '$WORK/big.msg'"
measure eml_big "$read_cmd '$WORK/big.eml'"
measure msg_corpus "xargs -0 $read_cmd <'$WORK/corpus.list'"
# The corpus run printed one result per item.
python3 -c 'import json,sys; n=len(json.load(open(sys.argv[1]))); sys.exit(0 if n==int(sys.argv[2]) else 1)' \
  "$WORK/out.txt" "$corpus_count" || { echo "the corpus run did not print every item" >&2; exit 1; }

awk -v size_mb="$SIZE_MB" -v count="$corpus_count" '
  { cpu[$1] = $2; wall[$1] = $3; rss[$1] = $4 }
  END {
    printf "%-34s %7.3f s CPU %7.3f s wall %8d KB peak RSS\n", ".msg item, " size_mb " MB attachment", cpu["msg_big"], wall["msg_big"], rss["msg_big"]
    printf "%-34s %7.3f s CPU %7.3f s wall %8d KB peak RSS\n", "same message as .eml", cpu["eml_big"], wall["eml_big"], rss["eml_big"]
    printf "%-34s %7.3f s CPU %7.3f s wall %8d KB peak RSS (%.1f items/s)\n", count " corpus items, one process", cpu["msg_corpus"], wall["msg_corpus"], rss["msg_corpus"], count / cpu["msg_corpus"]
    ratio = cpu["msg_big"] / cpu["eml_big"]
    printf ".msg / .eml CPU time: %.2f (target <= 1.5): %s; wall time: %.2f\n", ratio, ratio <= 1.5 ? "met" : "NOT met", wall["msg_big"] / wall["eml_big"]
    mem = rss["msg_big"] / 1024
    printf "peak memory %.1f MB for a %d MB attachment (target: below one copy): %s\n", mem, size_mb, mem < size_mb ? "met" : "NOT met"
  }' "$WORK/results.txt"
