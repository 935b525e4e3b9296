#!/usr/bin/env bash
# Builds the .msg reader fuzzer apart from the CMake build (clang 14 with
# libFuzzer, AddressSanitizer and UBSan) into tests/fuzz/out/, with a seed
# folder made from the .msg items of the test corpus and one of damaged
# copies of them (damage-msg.py: broken sector chains, directory entries,
# property streams and headers). libgsf itself is the system's library, not
# instrumented: the harness finds faults in our reading of what it returns,
# and crashes or hangs anywhere.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="$here/out"
rm -rf "$out/msg-seeds" "$out/msg-damaged-seeds"
mkdir -p "$out/msg-seeds" "$out/msg-corpus"

CXX="${CXX:-clang++-14}"
"$CXX" -std=c++20 -g -O1 -fPIC \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  $(pkg-config --cflags Qt6Core libgsf-1) -I"$root/src" \
  "$root"/src/message/outlook/MsgFile.cpp "$root"/src/message/outlook/RtfHtml.cpp \
  "$root"/src/message/outlook/MsgOutlook.cpp "$root"/src/message/outlook/OutlookAutomation.cpp \
  "$root"/src/tnef/*.cpp "$root"/src/tnef/internal/*.cpp "$here/msg_fuzzer.cpp" \
  $(pkg-config --libs Qt6Core libgsf-1) -o "$out/msg_fuzzer"

# Seeds named after their corpus path: several items share a file name.
find "$root/tests/corpus/msg" -type f -name '*.msg' |
  while read -r f; do
    rel="${f#"$root/tests/corpus/msg/"}"
    cp -f "$f" "$out/msg-seeds/${rel//[\/ ]/_}"
  done
python3 "$here/damage-msg.py" "$root/tests/corpus/msg" "$out/msg-damaged-seeds"
echo "built $out/msg_fuzzer; seeds in $out/msg-seeds and $out/msg-damaged-seeds"
