#!/usr/bin/env bash
# TNEF extraction benchmark: one stream with 200 MB of attachments, extracted
# by quillbox-cli, by the tnef and ytnef programs, and copied with cp, each
# into a fresh folder on the same file system. Prints the best wall time of
# RUNS runs and the peak resident memory (from /usr/bin/time -v) of each.
#
#   bench/tnef/run.sh [QUILLBOX_CLI]        (env: RUNS=3, COUNT=4, SIZE_MB=50, WORK=/tmp/...)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

source "$here/../find-cli.sh"

need=()
command -v tnef >/dev/null || need+=(tnef)
command -v ytnef >/dev/null || need+=(ytnef-tools)
[ -x /usr/bin/time ] || need+=(time)
if [ "${#need[@]}" -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}" >/dev/null
fi

RUNS="${RUNS:-3}"
COUNT="${COUNT:-4}"
SIZE_MB="${SIZE_MB:-50}"
WORK="${WORK:-$(mktemp -d "${TMPDIR:-/tmp}/tnef-bench.XXXXXX")}"
trap 'rm -rf "$WORK"' EXIT
stream="$WORK/stream.tnef"
python3 "$here/make_stream.py" "$stream" "$COUNT" $((SIZE_MB * 1024 * 1024))
echo "stream: $(stat -c %s "$stream") bytes, $COUNT attachments of $SIZE_MB MB"
cat "$stream" >/dev/null # same page-cache state for everyone

# measure NAME COMMAND...: COMMAND gets the output folder as $OUT.
measure() {
  local name="$1"; shift
  local best="" peak=0
  for _ in $(seq "$RUNS"); do
    rm -rf "$WORK/out"; mkdir "$WORK/out"
    sync # start each run without the previous run's dirty pages to write back
    OUT="$WORK/out" /usr/bin/time -v -o "$WORK/time.txt" bash -c "$*" >/dev/null 2>"$WORK/stderr.txt" \
      || { echo "$name failed: $(cat "$WORK/stderr.txt")" >&2; }
    local wall rss
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,t,":"); s=0; for(i=1;i<=n;i++) s=s*60+t[i]; print s}' "$WORK/time.txt")
    rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$WORK/time.txt")
    if [ -z "$best" ] || awk "BEGIN{exit !($wall < $best)}"; then best="$wall"; fi
    [ "$rss" -gt "$peak" ] && peak="$rss"
  done
  local written
  written=$(du -sb "$WORK/out" | cut -f1)
  printf '%-14s %8.2f s %10d KB peak RSS %12d bytes written\n' "$name" "$best" "$peak" "$written"
  echo "$name $best $peak" >>"$WORK/results.txt"
}

: >"$WORK/results.txt"
measure "quillbox-cli" "'$cli' --workdir '$WORK' tnef '$stream' \"\$OUT/\""
measure "tnef" "tnef -C \"\$OUT\" -f '$stream'"
measure "ytnef" "ytnef -f \"\$OUT\" '$stream'"
measure "cp" "cp '$stream' \"\$OUT/\""

awk '{t[$1]=$2} END {
  fastest = (t["tnef"] < t["ytnef"]) ? t["tnef"] : t["ytnef"];
  printf "quillbox-cli / faster reference tool: %.2f (target <= 1)\n", t["quillbox-cli"] / fastest;
  printf "quillbox-cli / cp:                    %.2f (target <= 2)\n", t["quillbox-cli"] / t["cp"];
}' "$WORK/results.txt"
