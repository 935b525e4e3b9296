#!/usr/bin/env bash
# Time from reading a message to the window having painted it: a 5 MB HTML
# body and a text body of 100,000 lines. Runs under a virtual display.
#   bench/display/run.sh            (builds display_bench first)
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/build.sh display_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import sys, os
work = sys.argv[1]
head = ("From: Bench <bench@example.jp>\r\nTo: you@example.jp\r\nSubject: bench\r\n"
        "Date: Mon, 02 Jan 2023 12:34:56 +0900\r\nMessage-ID: <{}@example.jp>\r\nMIME-Version: 1.0\r\n")
row = "<p>行 {0}: お問い合わせ番号 {0} の内容です。<b>Lorem ipsum</b> dolor sit amet.</p>\r\n"
rows, size, i = [], 0, 0
while size < 5 * 1024 * 1024:
    r = row.format(i); rows.append(r); size += len(r.encode()); i += 1
with open(os.path.join(work, "html-5mb.eml"), "wb") as f:
    f.write((head.format("html") + "Content-Type: text/html; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
             "<html><body>" + "".join(rows) + "</body></html>\r\n").encode())
with open(os.path.join(work, "text-100k.eml"), "wb") as f:
    f.write((head.format("text") + "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n").encode())
    f.write("".join("{:06d} 本文の行です。The quick brown fox jumps over the lazy dog.\r\n".format(n) for n in range(100000)).encode())
PY

export QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox"
echo "read + paint, first run creates the web view:"
xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/display_bench \
  "$work/text-100k.eml" "$work/html-5mb.eml" "$work/text-100k.eml" "$work/html-5mb.eml" 2>/dev/null
