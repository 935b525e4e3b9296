#!/usr/bin/env bash
# Builds the TNEF fuzzer apart from the CMake build (clang 14 with libFuzzer,
# AddressSanitizer and UBSan) into tests/fuzz/out/, with a seed folder made
# from the TNEF streams of the test corpus.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="$here/out"
rm -rf "$out/seeds"
mkdir -p "$out/seeds" "$out/corpus"

CXX="${CXX:-clang++-14}"
"$CXX" -std=c++20 -g -O1 -fPIC \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  $(pkg-config --cflags Qt6Core) -I"$root/src" \
  "$root"/src/tnef/*.cpp "$root"/src/tnef/internal/*.cpp "$here/tnef_fuzzer.cpp" \
  $(pkg-config --libs Qt6Core) -o "$out/tnef_fuzzer"

# Seeds named after their corpus path: several streams share a file name.
find "$root/tests/corpus/tnef" -type f \( -name '*.tnef' -o -name '*.dat' -o -name 'ytnef-oob-*' \) |
  while read -r f; do
    rel="${f#"$root/tests/corpus/tnef/"}"
    cp -f "$f" "$out/seeds/${rel//\//_}"
  done
echo "built $out/tnef_fuzzer; seeds in $out/seeds"
