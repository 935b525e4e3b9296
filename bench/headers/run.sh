#!/usr/bin/env bash
# Long-header benchmark: one message of SIZE_MB whose Subject holds WORDS
# large encoded words, read and imported by quillbox-cli. Prints wall time
# and peak resident memory. Each header is kept to its first megabytes, so
# the target is memory within three times the message's size (before the
# cap a 200 MB message took 2.8 GB to read or import).
#
#   bench/headers/run.sh [QUILLBOX_CLI]   (env: SIZE_MB=200, WORDS=2000, WORK=/tmp/...)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

source "$here/../find-cli.sh"
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (the time package)" >&2; exit 2; }

SIZE_MB="${SIZE_MB:-200}"
WORDS="${WORDS:-2000}"
WORK="${WORK:-$(mktemp -d "${TMPDIR:-/tmp}/headers-bench.XXXXXX")}"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/wd"

python3 - "$WORK/long.eml" "$SIZE_MB" "$WORDS" <<'PY'
import base64, sys
path, size_mb, words = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
# Whole UTF-8 characters per word, so every word decodes on its own.
per_word = (size_mb << 20) // words * 3 // 4 // 3 * 3
text = ("あいうえお漢字テキスト" * (per_word // 30 + 1)).encode()[:per_word]
word = "=?UTF-8?B?" + base64.b64encode(text).decode() + "?="
with open(path, "w", newline="") as f:
    f.write("Message-Id: <long-header@example.jp>\r\nDate: Mon, 02 Jan 2023 12:34:56 +0900\r\n"
            "From: a@example.jp\r\nTo: b@example.jp\r\n")
    f.write("Subject: " + "\r\n ".join([word] * words) + "\r\n")
    f.write("Content-Type: text/plain; charset=UTF-8\r\n\r\nbody\r\n")
PY
size=$(stat -c %s "$WORK/long.eml")

# measure NAME COMMAND: wall seconds and peak resident memory (KB) of one run.
measure() {
  /usr/bin/time -v -o "$WORK/time.txt" bash -c "$2" >"$WORK/$1.out" 2>"$WORK/$1.err" \
    || { echo "$1 failed:" >&2; cat "$WORK/$1.err" >&2; exit 1; }
  local wall rss
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,t,":"); s=0; for(i=1;i<=n;i++) s=s*60+t[i]; print s}' "$WORK/time.txt")
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$WORK/time.txt")
  awk -v name="$1" -v wall="$wall" -v rss="$rss" -v size="$size" 'BEGIN {
    ratio = rss * 1024 / size
    printf "%-8s %7.2f s wall %8d KB peak RSS, %.2f times the message (target <= 3): %s\n", name, wall, rss, ratio, ratio <= 3 ? "met" : "NOT met"
  }'
}

echo "message: $size bytes, a Subject of $WORDS encoded words"
measure read "'$cli' --workdir '$WORK/wd' read --json '$WORK/long.eml'"
python3 - "$WORK/read.out" <<'PY' || { echo "the read did not keep the subject's start with the note" >&2; exit 1; }
import json, sys
s = json.load(open(sys.argv[1]))["MessageSubject"]
assert s.startswith("あいうえお漢字テキスト"), s[:40]
assert s.endswith("］"), s[-40:]
print("subject kept: %d characters, ending %r" % (len(s), s[-42:]))
PY
"$cli" --workdir "$WORK/wd" init --db "$WORK/store.fdb" >/dev/null
measure import "'$cli' --workdir '$WORK/wd' import --db '$WORK/store.fdb' '$WORK/long.eml'"
