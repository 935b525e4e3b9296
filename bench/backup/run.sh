#!/usr/bin/env bash
# Backup copy benchmark: quillbox-cli backup beside cp followed by sync of
# the same files, for the two shapes a backup takes: many small files
# (COUNT of SMALL_KB KiB, default 200 × 512 KiB) and one large file (BIG_MB
# MiB, default 500). quillbox-cli flushes every copy to the disk and checks
# it before naming it; cp + sync is the least any copy that reaches the disk
# costs. Runs of the two alternate, RUNS of each per shape, so both see the
# same machine; the best wall time of each is printed with their ratio
# (target <= 1.2), and quillbox-cli's peak resident memory.
#
# After every run, outside its timing, each copy is compared with its
# source: a run that left a copy out or wrong is no figure at all.
#
#   bench/backup/run.sh [COUNT [SMALL_KB [BIG_MB [QUILLBOX_CLI]]]]
#   env: RUNS=5, WORK=/tmp/...
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

COUNT="${1:-200}"
SMALL_KB="${2:-512}"
BIG_MB="${3:-500}"
source "$here/../find-cli.sh" "${4:-}"
[ -x /usr/bin/time ] || {
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends time >/dev/null
}

RUNS="${RUNS:-5}"
WORK="${WORK:-$(mktemp -d "${TMPDIR:-/tmp}/backup-bench.XXXXXX")}"
trap 'rm -rf "$WORK"' EXIT

need_mb=$(( (BIG_MB + COUNT * SMALL_KB / 1024) * 2 + 64 ))
free_mb=$(df -Pm "$(dirname "$WORK/x")" | awk 'NR==2 {print $4}')
if [ "$free_mb" -lt "$need_mb" ]; then
  echo "backup benchmark: $need_mb MB needed in $WORK, $free_mb MB free; pass smaller sizes" >&2
  exit 2
fi

# Random bytes, so no file system can take a shortcut on zeros.
mkdir -p "$WORK/small" "$WORK/big"
for i in $(seq -w 1 "$COUNT"); do
  head -c $((SMALL_KB * 1024)) /dev/urandom >"$WORK/small/part$i.fdb"
done
head -c $((BIG_MB * 1024 * 1024)) /dev/urandom >"$WORK/big/store.fdb"
cat "$WORK"/small/* "$WORK"/big/* >/dev/null # the same page-cache state for everyone
printf 'quillbox-cli: %s\n' "$cli"

# run NAME SHAPE COMMAND: times COMMAND (given the output folder as $OUT and
# the shape's files as "$@"), then checks every copy. Appends the time.
run() {
  local name="$1" shape="$2" cmd="$3"
  rm -rf "$WORK/out"; mkdir "$WORK/out"
  sync # no dirty pages of an earlier run to write back meanwhile
  OUT="$WORK/out" /usr/bin/time -f '%e %M' -o "$WORK/time.txt" bash -c "$cmd" bash "$WORK/$shape"/* \
    >"$WORK/stdout.txt" 2>"$WORK/stderr.txt" \
    || { echo "$name failed: $(cat "$WORK/stderr.txt")" >&2; exit 1; }
  local f copies
  copies=$(find "$WORK/out" -type f | wc -l)
  [ "$copies" -eq "$(ls "$WORK/$shape" | wc -l)" ] || { echo "$name left $copies copies" >&2; exit 1; }
  for f in "$WORK/$shape"/*; do
    cmp -s "$f" "$WORK/out/$(basename "$f")" || { echo "$name: $(basename "$f") differs" >&2; exit 1; }
  done
  read -r wall rss <"$WORK/time.txt"
  printf '%s|%s|%s|%s\n' "$shape" "$name" "$wall" "$rss" >>"$WORK/results.txt"
}

: >"$WORK/results.txt"
ours="'$cli' --workdir '$WORK' backup --dest \"\$OUT\" \"\$@\""
theirs="cp \"\$@\" \"\$OUT/\" && sync \"\$OUT\"/*"
for shape in small big; do
  for _ in $(seq "$RUNS"); do
    run "quillbox-cli backup" "$shape" "$ours"
    run "cp + sync" "$shape" "$theirs"
  done
done

awk -F'|' -v count="$COUNT" -v kb="$SMALL_KB" -v mb="$BIG_MB" -v runs="$RUNS" '
  { k = $1 "|" $2; if (!(k in best) || $3 < best[k]) best[k] = $3; if ($4 > rss[k]) rss[k] = $4 }
  END {
    label["small"] = count " × " kb " KiB"; label["big"] = "1 × " mb " MiB";
    printf "best of %d runs each, alternating\n", runs;
    printf "%-16s %14s %12s %8s %18s\n", "shape", "quillbox-cli", "cp + sync", "ratio", "quillbox-cli RSS";
    for (i = 1; i <= 2; i++) {
      s = i == 1 ? "small" : "big";
      q = best[s "|quillbox-cli backup"]; c = best[s "|cp + sync"];
      printf "%-16s %12.2f s %10.2f s %8.2f %15d KB\n", label[s], q, c, q / c, rss[s "|quillbox-cli backup"];
    }
    print "target: ratio <= 1.2";
  }' "$WORK/results.txt"
