#!/usr/bin/env bash
# IMAP sync benchmark, in one run on the same folder of a local Dovecot
# (tests/imap/dovecot-test-server.sh): COUNT generated messages
# (bench/store/make_messages.py) in INBOX, copied
#  - by quillbox-cli imap-sync into a new store, then synced again (nothing new);
#  - by mbsync (isync) into a new maildir, the plain copy beside it.
# Both over the same connection kind (plain IMAP on loopback, then IMAPS
# with the test CA). Rows are counted in the store and files in mbsync's
# maildir before a time is reported.
#   bench/archive/imap_bench.sh [QUILLBOX_CLI]
#   env: COUNT=10000, WORK=/tmp/quillbox-imap-bench, ROUNDS=3 (each tool runs
#   ROUNDS times in turn, into a new store or maildir each time; the median
#   time is reported, since the machine is shared)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
. "$root/bench/find-cli.sh"
COUNT="${COUNT:-10000}"
ROUNDS="${ROUNDS:-3}"
WORK="${WORK:-/tmp/quillbox-imap-bench}"
export TZ=Asia/Tokyo
server="$root/tests/imap/dovecot-test-server.sh"
user=quill
export QUILLBOX_IMAP_PASSWORD=bench-pw-$$

fail() { echo "bench/archive/imap: $*" >&2; exit 1; }
now() { date +%s.%N; }
stored() { "$cli" --workdir "$WORK/work" --json list --db "$1" | python3 -c 'import json,sys; print(len(json.load(sys.stdin)))'; }
freeport() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
command -v mbsync >/dev/null || fail "mbsync (isync) is not installed"

[ -f "$WORK/dv/run/master.pid" ] && "$server" stop "$WORK/dv"
rm -rf "$WORK"; mkdir -p "$WORK/work"
python3 "$root/bench/store/make_messages.py" "$WORK/mail" "$COUNT" --japanese 0.4
plain=$(freeport); tls=$(freeport)
"$server" start "$WORK/dv" "$plain" "$tls" "$user" "$QUILLBOX_IMAP_PASSWORD"
trap '"$server" stop "$WORK/dv"' EXIT
"$server" deliver-all "$WORK/dv" INBOX "$WORK/mail/cur"
# Dovecot indexes the folder once, before either client comes.
status=$("$server" doveadm "$WORK/dv" mailbox status -u "$user" messages INBOX | sed "s/^INBOX //")
[ "$status" = "messages=$COUNT" ] || fail "the server holds $status, not $COUNT"
echo "folder: $COUNT messages, $(du -sh "$WORK/mail/cur" | cut -f1) (machine shared: compare within this run)"

# One mbsync copy of INBOX into a fresh maildir; prints the seconds.
mbsync_copy() {
  local name="$1" port="$2" ssl="$3"
  rm -rf "$WORK/mb-$name"; mkdir -p "$WORK/mb-$name"
  cat >"$WORK/mbsyncrc-$name" <<RC
IMAPAccount bench
Host localhost
Port $port
User $user
Pass $QUILLBOX_IMAP_PASSWORD
SSLType $ssl
CertificateFile $WORK/dv/ca.pem
AuthMechs LOGIN

IMAPStore far
Account bench

MaildirStore near
Path $WORK/mb-$name/
Inbox $WORK/mb-$name/INBOX

Channel bench
Far :far:
Near :near:
Patterns INBOX
Create Near
Sync Pull
SyncState *
RC
  local start
  start=$(now)
  mbsync -q -c "$WORK/mbsyncrc-$name" bench >"$WORK/mbsync-$name.log" 2>&1 || fail "mbsync: $(tail -3 "$WORK/mbsync-$name.log")"
  echo "$(now) - $start" | bc
}

# One quillbox-cli sync into a fresh store, the rows checked; prints the seconds.
quillbox_sync() {
  local name="$1"; shift
  local db="$WORK/$name.fdb"
  rm -f "$db"
  "$cli" --workdir "$WORK/work" init --db "$db" >/dev/null
  local start took
  start=$(now)
  "$cli" --workdir "$WORK/work" imap-sync --db "$db" --host localhost --user "$user" "$@" \
    >"$WORK/$name.out" 2>"$WORK/$name.err" || true
  took=$(echo "$(now) - $start" | bc)
  local inserted rows
  inserted=$(grep -c '^inserted' "$WORK/$name.out" || true)
  rows=$(stored "$db")
  [ "$rows" -eq "$inserted" ] || fail "$name reported $inserted inserted, the store lists $rows"
  [ "$rows" -eq "$COUNT" ] || fail "$name stored $rows of $COUNT: $(grep -v '^inserted' "$WORK/$name.out" | head -3) $(head -3 "$WORK/$name.err")"
  echo "$took"
}

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
line() { printf '%-34s %6d messages in %6.2f s = %6.0f msg/s%s\n' "$1" "$COUNT" "$2" "$(echo "$COUNT / $2" | bc -l)" "${3:-}"; }

for kind in plain tls; do
  ours=(); theirs=()
  for round in $(seq 1 "$ROUNDS"); do
    if [ "$kind" = plain ]; then
      ours+=("$(quillbox_sync "sync-$kind" --port "$plain")")
      theirs+=("$(mbsync_copy "$kind" "$plain" None)")
    else
      ours+=("$(quillbox_sync "sync-$kind" --port "$tls" --tls --ca-file "$WORK/dv/ca.pem")")
      theirs+=("$(mbsync_copy "$kind" "$tls" IMAPS)")
    fi
    copied=$(find "$WORK/mb-$kind/INBOX" -type f \( -path '*/cur/*' -o -path '*/new/*' \) | wc -l)
    [ "$copied" -eq "$COUNT" ] || fail "mbsync ($kind) wrote $copied files, not $COUNT"
  done
  o=$(median "${ours[@]}"); t=$(median "${theirs[@]}")
  line "quillbox-cli imap-sync ($kind)" "$o" "  (rows counted in the store; runs: ${ours[*]})"
  line "mbsync ($kind)" "$t" "  (files counted in its maildir; runs: ${theirs[*]})"
  printf '%-34s %.2f× mbsync (target ≤ 1.5×)\n' "ratio ($kind)" "$(echo "$o / $t" | bc -l)"
done

# The incremental run: nothing new on the server.
start=$(now)
"$cli" --workdir "$WORK/work" --json imap-sync --db "$WORK/sync-plain.fdb" --host localhost --user "$user" --port "$plain" \
  >"$WORK/again.out" 2>"$WORK/again.err" || fail "the second sync failed: $(head -3 "$WORK/again.err")"
again=$(echo "$(now) - $start" | bc)
python3 -c 'import json,sys; rows=json.load(open(sys.argv[1])); assert len(rows)==1 and rows[0]["new"]==0, rows' "$WORK/again.out" \
  || fail "the second sync fetched something"
[ "$(stored "$WORK/sync-plain.fdb")" -eq "$COUNT" ] || fail "the second sync changed the count of rows"
printf '%-34s nothing new in %6.2f s\n' "quillbox-cli imap-sync again" "$again"
