#!/usr/bin/env bash
# Mail-store benchmark:
#  - import of COUNT varied generated messages (40% Japanese) by
#    quillbox-cli, beside `notmuch new` and `mu index` on the same maildir in
#    the same run (a peer that is not installed is skipped, and said so); the
#    rows stored are counted before a rate is reported;
#  - the first screen of the list in every order (each sortable column, both
#    ways) with 10,000 and 100,000 rows counted in the store, embedded and,
#    when the test server's environment is there (/tmp/quillbox-fb.env or
#    QUILLBOX_TEST_FB_HOST / QUILLBOX_TEST_FB_DIR), on a Firebird server;
#  - export of one message.
#   bench/store/run.sh [BUILD_DIR]
#   env: COUNT=10000, WORK=/tmp/quillbox-store-bench, LIST_ROWS="10000 100000",
#        SKIP_LIST=1 / SKIP_IMPORT=1 to run one half
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build}"
COUNT="${COUNT:-10000}"
WORK="${WORK:-/tmp/quillbox-store-bench}"
LIST_ROWS="${LIST_ROWS:-10000 100000}"
ninja -C "$build" -j1 quillbox-cli store_list_bench >/dev/null
cli="$build/bin/quillbox-cli"
export TZ=Asia/Tokyo
. "$root/bench/peers.sh"

fail() { echo "bench/store: $*" >&2; exit 1; }
now() { date +%s.%N; }
rate() { printf '%-12s %6d messages in %6.1f s = %5.0f msg/s%s\n' "$1" "$2" "$3" "$(echo "$2 / $3" | bc -l)" "${4:-}"; }

if [ -z "${SKIP_IMPORT:-}" ]; then
  rm -rf "$WORK"; mkdir -p "$WORK/work"
  python3 "$here/make_messages.py" "$WORK/mail" "$COUNT" --japanese 0.4
  files=$(find "$WORK/mail/cur" -type f | wc -l)
  [ "$files" -eq "$COUNT" ] || fail "the generator wrote $files files, not $COUNT"
  echo "corpus: $files messages, $(du -sh "$WORK/mail" | cut -f1), 40% Japanese (machine shared: compare within this run)"
  sync

  "$cli" --workdir "$WORK/work" init --db "$WORK/store.fdb" >/dev/null
  start=$(now)
  find "$WORK/mail/cur" -type f | sort | xargs "$cli" --workdir "$WORK/work" import --db "$WORK/store.fdb" \
    >"$WORK/import.out" 2>"$WORK/import.err" || true
  ours=$(echo "$(now) - $start" | bc)
  reported=$(grep -c '^inserted' "$WORK/import.out" || true)
  stored=$("$cli" --workdir "$WORK/work" --json list --db "$WORK/store.fdb" | python3 -c 'import json,sys; print(len(json.load(sys.stdin)))')
  [ "$stored" -eq "$reported" ] || fail "import reported $reported inserted, the store lists $stored"
  if [ "$stored" -ne "$COUNT" ]; then
    echo "import: only $stored of $COUNT stored; the first refusals:"
    grep -v '^inserted' "$WORK/import.out" | head -5
  fi
  rate "import" "$stored" "$ours" "  (rows counted in the store)"

  if peer=$(peer_notmuch_new "$WORK/mail" "$WORK/notmuch" "$WORK/notmuch-config"); then
    read -r _ messages seconds <<<"$peer"; rate "notmuch new" "$messages" "$seconds"
  fi
  if peer=$(peer_mu_index "$WORK/mail" "$WORK/mu"); then
    read -r _ messages seconds <<<"$peer"; rate "mu index" "$messages" "$seconds"
  fi

  start=$(now)
  "$cli" --workdir "$WORK/work" export --db "$WORK/store.fdb" --id "<bench-0@example.org>" \
    --date "2024/01/01 00:00:00" --out "$WORK/one.eml" >/dev/null
  [ -s "$WORK/one.eml" ] || fail "export wrote nothing"
  printf 'export of one message (whole command, start-up included): %.0f ms\n' "$(echo "($(now) - $start) * 1000" | bc -l)"
fi

if [ -z "${SKIP_LIST:-}" ]; then
  mkdir -p "$WORK"
  rm -f "$WORK/list.fdb"
  for rows in $LIST_ROWS; do "$build/bin/store_list_bench" "$WORK/list.fdb" "$rows"; done
  [ -f /tmp/quillbox-fb.env ] && [ -z "${QUILLBOX_TEST_FB_HOST:-}" ] && source /tmp/quillbox-fb.env
  if [ -n "${QUILLBOX_TEST_FB_HOST:-}" ] && [ -n "${QUILLBOX_TEST_FB_DIR:-}" ]; then
    server_db="$QUILLBOX_TEST_FB_DIR/quillbox-list-bench-$$.fdb"
    for rows in $LIST_ROWS; do "$build/bin/store_list_bench" "$server_db" "$rows" "$QUILLBOX_TEST_FB_HOST"; done
    rm -f "$server_db"
  else
    echo "list on a server: skipped (no Firebird test server environment)"
  fi
fi
