#!/usr/bin/env bash
# Archive import benchmark, all in one run on the same generated messages:
#  - quillbox-cli import --maildir of COUNT varied messages (40% Japanese,
#    bench/store/make_messages.py), then the same import again (every message
#    a duplicate);
#  - the same messages as one mbox file: import --mbox, and again;
#  - `notmuch new` and `mu index` on the same maildir (a peer that is not
#    installed is skipped, and said so).
# Rows are counted in the store before a rate is reported, and every re-run
# must report each message as a duplicate and leave the count as it was.
#   bench/archive/run.sh [QUILLBOX_CLI]
#   env: COUNT=100000, WORK=/tmp/quillbox-archive-bench
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
. "$root/bench/find-cli.sh"
. "$root/bench/peers.sh"
COUNT="${COUNT:-100000}"
WORK="${WORK:-/tmp/quillbox-archive-bench}"
export TZ=Asia/Tokyo

fail() { echo "bench/archive: $*" >&2; exit 1; }
now() { date +%s.%N; }
rate() { printf '%-26s %7d messages in %7.1f s = %6.0f msg/s%s\n' "$1" "$2" "$3" "$(echo "$2 / $3" | bc -l)" "${4:-}"; }
stored() { "$cli" --workdir "$WORK/work" --json list --db "$1" | python3 -c 'import json,sys; print(len(json.load(sys.stdin)))'; }

rm -rf "$WORK"; mkdir -p "$WORK/work"
python3 "$root/bench/store/make_messages.py" "$WORK/mail" "$COUNT" --japanese 0.4
files=$(find "$WORK/mail/cur" -type f | wc -l)
[ "$files" -eq "$COUNT" ] || fail "the generator wrote $files files, not $COUNT"
# The same messages as one mbox, written as mail programs write mboxrd.
python3 - "$WORK/mail/cur" "$WORK/all.mbox" <<'PY'
import os, re, sys
src, out = sys.argv[1], sys.argv[2]
quote = re.compile(rb'(?m)^(>*From )')
with open(out, 'wb') as f:
    for name in sorted(os.listdir(src)):
        m = open(os.path.join(src, name), 'rb').read()
        f.write(b'From MAILER-DAEMON Mon Jan  1 00:00:00 2024\n' + quote.sub(rb'>\1', m) + b'\n')
PY
echo "corpus: $files messages, maildir $(du -sh "$WORK/mail" | cut -f1), mbox $(du -sh "$WORK/all.mbox" | cut -f1) (machine shared: compare within this run)"
sync

# One import road: the first run, its rows counted, then the re-run.
road() {
  local label="$1" db="$2"; shift 2
  "$cli" --workdir "$WORK/work" init --db "$db" >/dev/null
  local start first again
  start=$(now)
  "$cli" --workdir "$WORK/work" import --db "$db" "$@" >"$WORK/$label.out" 2>"$WORK/$label.err" || true
  first=$(echo "$(now) - $start" | bc)
  local reported rows
  reported=$(grep -c '^inserted' "$WORK/$label.out" || true)
  rows=$(stored "$db")
  [ "$rows" -eq "$reported" ] || fail "$label reported $reported inserted, the store lists $rows"
  [ "$rows" -gt 0 ] || fail "$label stored nothing: $(head -3 "$WORK/$label.err")"
  rate "import --$label" "$rows" "$first" "  (rows counted in the store; $(tail -1 "$WORK/$label.err"))"
  start=$(now)
  "$cli" --workdir "$WORK/work" import --db "$db" "$@" >"$WORK/$label-again.out" 2>"$WORK/$label-again.err" || true
  again=$(echo "$(now) - $start" | bc)
  local dups
  dups=$(grep -c '^duplicate' "$WORK/$label-again.out" || true)
  [ "$dups" -ge "$rows" ] || fail "the re-run of --$label found $dups duplicates for $rows stored"
  grep -q '^inserted' "$WORK/$label-again.out" && fail "the re-run of --$label stored something"
  [ "$(stored "$db")" -eq "$rows" ] || fail "the re-run of --$label changed the count of rows"
  rate "import --$label again" "$dups" "$again" "$(printf '  (%.1f%% of the first run)' "$(echo "100 * $again / $first" | bc -l)")"
}

road maildir "$WORK/maildir.fdb" --maildir "$WORK/mail"
road mbox "$WORK/mbox.fdb" --mbox "$WORK/all.mbox"

if peer=$(peer_notmuch_new "$WORK/mail" "$WORK/notmuch" "$WORK/notmuch-config"); then
  read -r _ messages seconds <<<"$peer"; rate "notmuch new" "$messages" "$seconds"
fi
if peer=$(peer_mu_index "$WORK/mail" "$WORK/mu"); then
  read -r _ messages seconds <<<"$peer"; rate "mu index" "$messages" "$seconds"
fi
