#!/usr/bin/env bash
# Backup copy benchmark: one large file and COUNT smaller ones copied into a
# fresh folder by quillbox-cli backup, by cp, and by cp followed by sync of
# the copies (quillbox-cli flushes every copy to the disk before it names it,
# cp does not). Prints the best wall time of RUNS runs and the peak resident
# memory of each, then quillbox-cli alone on the large file and on one small
# file: its memory must not grow with the file's size.
#
#   bench/backup/run.sh [BIG_MB [COUNT [SMALL_MB [QUILLBOX_CLI]]]]
#       defaults 2048 10 100: a 2 GB file and ten 100 MB files. The files
#       and their copies take twice that on the disk of WORK; pass smaller
#       sizes on a small disk (e.g. 500 10 50).
#   env: RUNS=3, WORK=/tmp/...
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

BIG_MB="${1:-2048}"
COUNT="${2:-10}"
SMALL_MB="${3:-100}"
source "$here/../find-cli.sh" "${4:-}"
[ -x /usr/bin/time ] || {
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends time >/dev/null
}

RUNS="${RUNS:-3}"
WORK="${WORK:-$(mktemp -d "${TMPDIR:-/tmp}/backup-bench.XXXXXX")}"
mkdir -p "$WORK/src"
trap 'rm -rf "$WORK"' EXIT

need_mb=$(( (BIG_MB + COUNT * SMALL_MB) * 2 + 64 ))
free_mb=$(df -Pm "$WORK" | awk 'NR==2 {print $4}')
if [ "$free_mb" -lt "$need_mb" ]; then
  echo "backup benchmark: $need_mb MB needed in $WORK, $free_mb MB free; pass smaller sizes" >&2
  exit 2
fi

# Random bytes, so no file system can take a shortcut on zeros.
head -c $((BIG_MB * 1024 * 1024)) /dev/urandom >"$WORK/src/big.fdb"
for i in $(seq -w 1 "$COUNT"); do
  head -c $((SMALL_MB * 1024 * 1024)) /dev/urandom >"$WORK/src/small$i.fdb"
done
files=("$WORK"/src/*.fdb)
total=$(cat "${files[@]}" | wc -c) # also: the same page-cache state for everyone
echo "files: 1 of $BIG_MB MB and $COUNT of $SMALL_MB MB, $total bytes"

# measure NAME FILES COMMAND: COMMAND gets the output folder as $OUT and the
# files to copy as "$@".
measure() {
  local name="$1" list="$2" cmd="$3"
  local best="" peak=0 expected
  expected=$(cat $list | wc -c)
  for _ in $(seq "$RUNS"); do
    rm -rf "$WORK/out"; mkdir "$WORK/out"
    sync # start each run without the previous run's dirty pages to write back
    OUT="$WORK/out" /usr/bin/time -v -o "$WORK/time.txt" bash -c "$cmd" bash $list >/dev/null 2>"$WORK/stderr.txt" \
      || { echo "$name failed: $(cat "$WORK/stderr.txt")" >&2; exit 1; }
    local wall rss written
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,t,":"); s=0; for(i=1;i<=n;i++) s=s*60+t[i]; print s}' "$WORK/time.txt")
    rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$WORK/time.txt")
    written=$(find "$WORK/out" -type f -printf '%s\n' | awk '{s+=$1} END {print s+0}')
    # A run that did not copy everything is no figure at all.
    [ "$written" -eq "$expected" ] || { echo "$name wrote $written bytes of $expected" >&2; exit 1; }
    if [ -z "$best" ] || awk "BEGIN{exit !($wall < $best)}"; then best="$wall"; fi
    [ "$rss" -gt "$peak" ] && peak="$rss"
  done
  printf '%-24s %8.2f s %10d KB peak RSS\n' "$name" "$best" "$peak"
  printf '%s|%s|%s\n' "$name" "$best" "$peak" >>"$WORK/results.txt"
}

: >"$WORK/results.txt"
all="${files[*]}"
measure "quillbox-cli backup" "$all" "'$cli' --workdir '$WORK' backup --dest \"\$OUT\" \"\$@\""
# The copies are checked once, apart from the timing.
for f in "${files[@]}"; do cmp "$f" "$WORK/out/$(basename "$f")"; done
measure "cp" "$all" "cp \"\$@\" \"\$OUT/\""
measure "cp + sync" "$all" "cp \"\$@\" \"\$OUT/\" && sync \"\$OUT\"/*"
measure "quillbox-cli, big file" "$WORK/src/big.fdb" "'$cli' --workdir '$WORK' backup --dest \"\$OUT\" \"\$@\""
measure "quillbox-cli, one small" "$WORK/src/small$(seq -w 1 "$COUNT" | head -n1).fdb" \
  "'$cli' --workdir '$WORK' backup --dest \"\$OUT\" \"\$@\""

awk -F'|' '{t[$1]=$2; m[$1]=$3} END {
  printf "quillbox-cli / cp:        %.2f (target <= 1.2)\n", t["quillbox-cli backup"] / t["cp"];
  printf "quillbox-cli / cp + sync: %.2f\n", t["quillbox-cli backup"] / t["cp + sync"];
  printf "peak RSS, big file / one small file: %d KB / %d KB\n", m["quillbox-cli, big file"], m["quillbox-cli, one small"];
}' "$WORK/results.txt"
