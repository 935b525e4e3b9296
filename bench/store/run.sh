#!/usr/bin/env bash
# Mail-store benchmark on an embedded store:
#  - import of COUNT generated messages by quillbox-cli, beside `notmuch new`
#    on the same messages as a maildir, in the same run;
#  - the first screen of the list with 10,000 and 100,000 rows stored, and
#    the memory it takes;
#  - export of one message.
#   bench/store/run.sh [BUILD_DIR]      (env: COUNT=10000, WORK=/tmp/quillbox-store-bench)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build}"
COUNT="${COUNT:-10000}"
WORK="${WORK:-/tmp/quillbox-store-bench}"

command -v notmuch >/dev/null || { SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo";
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends notmuch >/dev/null; }
ninja -C "$build" -j1 quillbox-cli store_list_bench >/dev/null
cli="$build/bin/quillbox-cli"

rm -rf "$WORK"; mkdir -p "$WORK/work"
python3 "$here/make_messages.py" "$WORK/mail" "$COUNT"
export TZ=Asia/Tokyo

start=$(date +%s.%N)
find "$WORK/mail/cur" -type f | sort | xargs "$cli" --workdir "$WORK/work" import --db "$WORK/store.fdb" \
  >"$WORK/import.out" 2>/dev/null || true
end=$(date +%s.%N)
ours=$(echo "$end - $start" | bc)
stored=$(grep -c '^inserted' "$WORK/import.out" || true)

cat >"$WORK/notmuch-config" <<CFG
[database]
path=$WORK/mail
[new]
tags=unread;
[user]
name=Bench
primary_email=me@example.org
CFG
start=$(date +%s.%N)
NOTMUCH_CONFIG="$WORK/notmuch-config" notmuch new --quiet >/dev/null 2>&1
end=$(date +%s.%N)
theirs=$(echo "$end - $start" | bc)

printf 'import: %d messages in %.1f s = %.0f msg/s (stored %d)\n' "$COUNT" "$ours" "$(echo "$COUNT / $ours" | bc -l)" "$stored"
printf 'notmuch new: %d messages in %.1f s = %.0f msg/s\n' "$COUNT" "$theirs" "$(echo "$COUNT / $theirs" | bc -l)"

"$build/bin/store_list_bench" "$WORK/list.fdb" 10000
"$build/bin/store_list_bench" "$WORK/list.fdb" 100000

start=$(date +%s.%N)
"$cli" --workdir "$WORK/work" export --db "$WORK/store.fdb" --id "<bench-0@example.org>" \
  --date "2024/01/01 00:00:00" --out "$WORK/one.eml" >/dev/null
end=$(date +%s.%N)
printf 'export of one message (whole command, start-up included): %.0f ms\n' "$(echo "($end - $start) * 1000" | bc -l)"
