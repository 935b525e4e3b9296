#!/usr/bin/env bash
# Search benchmark on an embedded store, beside notmuch (without and with
# Xapian's n-gram indexing of CJK text) and mu on the same messages in the
# same run:
# COUNT generated messages (40% Japanese bodies; a Japanese and an English
# word each in about 1% of the bodies) are imported by quillbox-cli and
# indexed by notmuch; then subject, sender, date-range and body searches are
# timed to the first screen and to the whole result, and their match counts
# are checked against counts taken from the messages themselves.
# The import runs twice on the same files, into a store that indexes bodies
# as it registers them and into one that does not (import --no-body-index,
# then reindex, timed): registration speed with the index on and off, the
# index's build time, and its size beside the stored bodies'. Body searches
# are timed through the index and by reading every body, and must match
# the same rows. FILL=N then tops the indexed store up to N generated rows,
# indexes them (timed) and searches again. Every body search is timed warm
# (the second of two runs) and cold (the page cache dropped first: needs
# root; COLD=0 leaves it out), for quillbox-cli, notmuch and mu alike, and
# the three indexes' sizes are printed side by side.
# NOTMUCH_VARIANTS="ngram" leaves the plain notmuch database out (its
# indexing takes minutes at 100,000 messages).
#   bench/search/run.sh [BUILD_DIR]      (env: COUNT=20000, FILL=0, COLD=1, WORK=/tmp/quillbox-search-bench,
#                                         REUSE=0, NOTMUCH_VARIANTS="plain ngram")
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
. "$root/bench/peers.sh"
build="${1:-$root/build}"
COUNT="${COUNT:-20000}"
FILL="${FILL:-0}"
WORK="${WORK:-/tmp/quillbox-search-bench}"
command -v notmuch >/dev/null || { echo "notmuch is not installed" >&2; exit 2; }
command -v mu >/dev/null || { echo "mu is not installed (maildir-utils)" >&2; exit 2; }
COLD="${COLD:-1}"
NOTMUCH_VARIANTS="${NOTMUCH_VARIANTS:-plain ngram}"
[ "$COLD" = 0 ] || [ -w /proc/sys/vm/drop_caches ] || { echo "cold runs need root (or COLD=0)" >&2; exit 2; }
# A copy of bin/ alone (no build.ninja) runs as it is, while the tree is rebuilt.
[ ! -f "$build/build.ninja" ] || ninja -C "$build" -j1 quillbox-cli search_bench attach_floor >/dev/null
cli="$build/bin/quillbox-cli"
export TZ=Asia/Tokyo

# REUSE=1 keeps the generated messages and finished notmuch databases of an
# earlier run in WORK (only the stores are made again); REUSE=2 keeps the
# stores too, made by the same program, for searches timed again after a
# change that leaves the stored index as it was (the import and reindex
# figures printed are then the earlier run's).
if [ "${REUSE:-0}" = 2 ] && [ -f "$WORK/store.fdb.took" ] && [ -f "$WORK/reindex.took" ]; then
  :
elif [ "${REUSE:-0}" = 1 ] && [ -f "$WORK/mail/expected.tsv" ]; then
  rm -rf "$WORK/work" "$WORK"/store*; mkdir -p "$WORK/work"
else
  rm -rf "$WORK"; mkdir -p "$WORK/work"
fi
t() { date +%s.%N; }
ms() { printf '%.0f' "$(echo "($2 - $1) * 1000" | bc -l)"; }

[ -f "$WORK/mail/expected.tsv" ] || python3 "$root/bench/store/make_messages.py" "$WORK/mail" "$COUNT" --japanese 0.4 --mark 見積書:0.01 --mark quotation:0.01
read -r _ expected_ja < <(grep '^見積書' "$WORK/mail/expected.tsv")
read -r _ expected_en < <(grep '^quotation' "$WORK/mail/expected.tsv")

# The stores: init makes each; writes are then left to the system cache
# (gfix -write async) so the set-up fits the time, which changes nothing in
# how a search reads.
import_into() {  # STORE [--no-body-index]
  local store=$1; shift
  if [ -f "$store.took" ] && [ "${REUSE:-0}" = 2 ]; then cat "$store.took"; return; fi
  "$cli" --workdir "$WORK/work" init --db "$store" >/dev/null
  gfix -write async "$store"
  local s; s=$(t)
  find "$WORK/mail/cur" -type f | sort | xargs "$cli" --workdir "$WORK/work" import "$@" --db "$store" \
    >"$store.import" 2>/dev/null || true
  local took; took=$(ms "$s" "$(t)")
  local stored; stored=$(grep -c '^inserted' "$store.import")
  [ "$stored" = "$COUNT" ] || { echo "import into $store stored $stored of $COUNT" >&2; exit 1; }
  echo "$took" | tee "$store.took"
}
db="$WORK/store.fdb"
plain_db="$WORK/store-noindex.fdb"
# Alternated, so neither run has the warmer cache to itself.
on_ms=$(import_into "$db")
off_ms=$(import_into "$plain_db" --no-body-index)
echo "import with the body index:    $COUNT stored in $on_ms ms ($(echo "$COUNT * 1000 / $on_ms" | bc) msg/s)"
echo "import without the body index: $COUNT stored in $off_ms ms ($(echo "$COUNT * 1000 / $off_ms" | bc) msg/s)"
echo "slower with the index by: $(echo "scale=1; ($on_ms - $off_ms) * 100 / $off_ms" | bc) %"
if [ "${REUSE:-0}" != 2 ]; then
  s=$(t)
  "$cli" --workdir "$WORK/work" reindex --json --db "$plain_db" 2>/dev/null >"$WORK/reindex.json"
  ms "$s" "$(t)" > "$WORK/reindex.took"
fi
echo "reindex of the store imported without it: $(cat "$WORK/reindex.took") ms, $(cat "$WORK/reindex.json")"

echo
echo "== size: the index's rows (BODY_POSTING) beside the stored bodies (MailBody)"
isql-fb -q -user SYSDBA "$db" <<'SQL'
select count(*) as posting_rows, sum(octet_length(HITS)) as posting_bytes from BODY_POSTING;
select count(*) as bodies, sum(octet_length(MailBody)) as body_bytes from Message_IdxTbl;
SQL
# On disk: the table's data pages and its key's leaf pages.
index_pages=$(fbstat -r "$db" -t BODY_POSTING -user SYSDBA 2>/dev/null |
  awk '/Data pages:/ {gsub(",", "", $3); d += $3} /leaf buckets:/ {for (i = 1; i <= NF; i++) if ($i == "buckets:") {gsub(",", "", $(i+1)); l += $(i+1)}} END {print d + l}')
page=$(fbstat -h "$db" -user SYSDBA 2>/dev/null | awk '/Page size/ {print $3}')
body_bytes=$(echo "select sum(octet_length(MailBody)) from Message_IdxTbl;" | isql-fb -q -user SYSDBA "$db" | awk 'NF == 1 && $1 ~ /^[0-9]+$/ {print $1}')
echo "body index on disk: $index_pages pages of $page bytes = $(( index_pages * page / 1048576 )) MB;" \
     "stored body text: $(( body_bytes / 1048576 )) MB; ratio $(echo "scale=2; $index_pages * $page / $body_bytes" | bc)"

for variant in $NOTMUCH_VARIANTS; do
  if [ -f "$WORK/notmuch-$variant.done" ]; then
    echo "notmuch new ($variant): from the earlier run, $(cat "$WORK/notmuch-$variant.done")"
    continue
  fi
  rm -rf "$WORK/notmuch-$variant"
  if [ $variant = ngram ]; then export XAPIAN_CJK_NGRAM=1; else unset XAPIAN_CJK_NGRAM; fi
  read -r _ counted seconds <<<"$(peer_notmuch_new "$WORK/mail" "$WORK/notmuch-$variant" "$WORK/notmuch-$variant.config")"
  took="$(printf '%.0f' "$(echo "$seconds * 1000" | bc -l)") ms, $counted messages"
  echo "$took" > "$WORK/notmuch-$variant.done"
  echo "notmuch new ($variant): $took"
done
unset XAPIAN_CJK_NGRAM

if [ -f "$WORK/mu.done" ]; then
  echo "mu index: from the earlier run, $(cat "$WORK/mu.done")"
else
  rm -rf "$WORK/mu"
  s=$(t)
  mu init --muhome "$WORK/mu" --maildir "$WORK/mail" >/dev/null
  mu index --muhome "$WORK/mu" --quiet >/dev/null 2>&1
  took="$(ms "$s" "$(t)") ms, $(mu find --muhome "$WORK/mu" --fields=i '' 2>/dev/null | wc -l) messages"
  echo "$took" > "$WORK/mu.done"
  echo "mu index: $took"
fi

echo
echo "== size on disk"
printf '%-28s %6s MB\n' "quillbox store (all of it)" "$(( $(stat -c %s "$db") / 1048576 ))" \
  "quillbox body index" "$(( index_pages * page / 1048576 ))"
for variant in $NOTMUCH_VARIANTS; do
  printf '%-28s %6s MB\n' "notmuch ($variant)" "$(( $(du -sbL "$WORK/notmuch-$variant" | cut -f1) / 1048576 ))"
done
printf '%-28s %6s MB\n' "mu" "$(( $(du -sb "$WORK/mu" | cut -f1) / 1048576 ))"

echo
echo "== what the LIKE rule must find (counted from the messages)"
python3 "$here/expected.py" "$WORK/mail" "Meeting notes 4" "Sender 15" 2024-01-08 2024-01-14 見積書 quotation | tee "$WORK/expected.out"
echo "(generator: 見積書 in $expected_ja bodies, quotation in $expected_en)"

echo
echo "== quillbox, in the list the window shows (connection open)"
"$build/bin/search_bench" "$db" \
  "subject=subject=Meeting notes 4*" "sender=sender=Sender 15" "date=from=2024/01/08;to=2024/01/14" \
  "body-ja=body=見積書" "body-en=body=quotation" "body-both-and=body=見積書;body=quotation;all" \
  "common-ja=body=会議" "common-en=body=invoice" "mid=body=Zürich"

echo
echo "== quillbox-cli search, whole command (start-up included): first 200 lines / whole result"
run_cli() {
  local name=$1; shift
  local s f w n
  s=$(t); "$cli" --workdir "$WORK/work" search --db "$db" "$@" | head -200 >/dev/null || true; f=$(t)
  s2=$(t); n=$("$cli" --workdir "$WORK/work" search --db "$db" "$@" | wc -l); w=$(t)
  printf '%-10s first 200 %6s ms   whole %6s ms   matches %s\n' "$name" "$(ms "$s" "$f")" "$(ms "$s2" "$w")" "$n"
}
run_cli subject --subject "Meeting notes 4*"
run_cli sender --sender "Sender 15"
run_cli date --from 2024/01/08 --to 2024/01/14
run_cli body-ja --body 見積書
run_cli body-en --body quotation

for variant in $NOTMUCH_VARIANTS; do
  echo
  echo "== notmuch search ($variant): first 200 / whole result"
  if [ $variant = ngram ]; then export XAPIAN_CJK_NGRAM=1; else unset XAPIAN_CJK_NGRAM; fi
  export NOTMUCH_CONFIG="$WORK/notmuch-$variant.config"
  for q in "subject:subject:\"Meeting notes\" and subject:4*" "sender:from:\"Sender 15\"" \
           "date:date:2024-01-08..2024-01-14" "body-ja:body:見積書" "body-en:body:quotation"; do
    name=${q%%:*}; query=${q#*:}
    s=$(t); notmuch search --limit=200 --output=summary "$query" >/dev/null || true; f=$(t)
    s2=$(t); n=$(notmuch search --output=messages "$query" | wc -l); w=$(t)
    printf '%-10s first 200 %6s ms   whole %6s ms   matches %s\n' "$name" "$(ms "$s" "$f")" "$(ms "$s2" "$w")" "$n"
  done
done

if [ "$FILL" -gt "$COUNT" ]; then
  echo
  echo "== the same store topped up to $FILL generated rows (not indexed as they are written), then indexed"
  "$build/bin/search_bench" "$db" "fill=$FILL" index \
    "subject=subject=Meeting notes 4*" "date=from=2024/01/08;to=2024/01/14" \
    "body-ja=body=見積書" "body-en=body=quotation" "fill-en=body=invoice" "common-ja=body=会議"
fi

echo
echo "== body searches, whole command and whole result: warm (second of two runs) and cold (page cache dropped)"
# Each peer's own query for the same word; the match counts are printed so
# that the LIKE rule's counts above can be set beside them.
timed() {  # prints "warm_ms cold_ms matches" for a command that lists one match a line
  local n w c s runs=()
  "$@" >/dev/null 2>&1 || true
  # Warm: the median of three runs. A peer that finds nothing may say so by
  # its exit status (mu does).
  for _ in 1 2 3; do
    s=$(t); n=$({ "$@" 2>/dev/null || true; } | wc -l); runs+=("$(ms "$s" "$(t)")")
  done
  w=$(printf '%s\n' "${runs[@]}" | sort -n | sed -n 2p)
  if [ "$COLD" = 0 ]; then c=-; else
    sync; echo 3 > /proc/sys/vm/drop_caches
    s=$(t); "$@" >/dev/null 2>&1 || true; c=$(ms "$s" "$(t)")
  fi
  echo "$w $c $n"
}
printf '%-10s %-16s %8s %8s %8s\n' word peer warm_ms cold_ms matches
for word in 見積書 quotation 会議 invoice Zürich; do
  read -r w c n < <(timed "$cli" --workdir "$WORK/work" search --db "$db" --body "$word")
  printf '%-10s %-16s %8s %8s %8s\n' "$word" quillbox-cli "$w" "$c" "$n"
  for variant in $NOTMUCH_VARIANTS; do
    if [ $variant = ngram ]; then export XAPIAN_CJK_NGRAM=1; else unset XAPIAN_CJK_NGRAM; fi
    export NOTMUCH_CONFIG="$WORK/notmuch-$variant.config"
    read -r w c n < <(timed notmuch search --output=messages "body:$word")
    printf '%-10s %-16s %8s %8s %8s\n' "$word" "notmuch-$variant" "$w" "$c" "$n"
  done
  unset XAPIAN_CJK_NGRAM
  read -r w c n < <(timed mu find --muhome "$WORK/mu" --fields=i "body:$word")
  printf '%-10s %-16s %8s %8s %8s\n' "$word" mu "$w" "$c" "$n"
done
# The least any command on the store can cost: attach with the embedded
# engine, one read-only transaction, detach (no Qt, no search).
"$build/bin/attach_floor" "$db" || { echo "attach_floor could not attach to $db" >&2; exit 1; }
read -r w c _ < <(timed "$build/bin/attach_floor" "$db")
printf '%-10s %-16s %8s %8s %8s\n' '(none)' 'engine attach' "$w" "$c" -
