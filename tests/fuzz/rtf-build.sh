#!/usr/bin/env bash
# Builds the RTF fuzzer (clang 14, libFuzzer, ASan, UBSan) into
# tests/fuzz/out/, seeded with the RTF files of the test corpus. Run it with
# out/rtf_fuzzer -max_total_time=SECONDS out/rtf-corpus out/rtf-seeds
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="$here/out"
rm -rf "$out/rtf-seeds"
mkdir -p "$out/rtf-seeds" "$out/rtf-corpus"
CXX="${CXX:-clang++-14}"
"$CXX" -std=c++20 -g -O1 -fPIC \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  $(pkg-config --cflags Qt6Core) -I"$root/src" \
  "$root"/src/sender/{RtfReader,RtfWriter,AddressLine,JisNormalise}.cpp \
  "$root"/src/tnef/*.cpp "$root"/src/tnef/internal/*.cpp "$here/rtf_fuzzer.cpp" \
  $(pkg-config --libs Qt6Core) -o "$out/rtf_fuzzer"
find "$root/tests/corpus" -type f -name '*.rtf' | while read -r f; do
  rel="${f#"$root/tests/corpus/"}"
  cp -f "$f" "$out/rtf-seeds/${rel//\//_}"
done
echo "built $out/rtf_fuzzer; seeds in $out/rtf-seeds"
