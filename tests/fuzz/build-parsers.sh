#!/usr/bin/env bash
# Builds the fuzzers of the e-mail reader, the drop intake (mbox) and the
# working folder's files (settings file, parameter list, list files) apart
# from the CMake build: clang 14 with libFuzzer, AddressSanitizer and UBSan,
# into tests/fuzz/out/. The libraries' sources are compiled once and shared
# by the three harnesses. Seed folders are made from the test corpus.
# Run one with run-parsers.sh NAME [SECONDS]; FUZZERS="mail" builds only that one.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="$here/out"
obj="$out/parsers-obj"
mkdir -p "$obj"

CXX="${CXX:-clang++-14}"
flags=(-std=c++20 -g -O1 -fPIC -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
       $(pkg-config --cflags Qt6Core gmime-3.0 libgsf-1) -I"$root/src")
libs=($(pkg-config --libs Qt6Core gmime-3.0 libgsf-1))

sources=("$root"/src/core/*.cpp "$root"/src/tnef/*.cpp "$root"/src/tnef/internal/*.cpp
         "$root"/src/message/*.cpp "$root"/src/message/outlook/*.cpp "$root"/src/message/gpg/*.cpp
         "$root"/src/sender/AddressListFile.cpp)
objects=()
for src in "${sources[@]}"; do
  rel="${src#"$root/src/"}"
  o="$obj/${rel//\//_}.o"
  objects+=("$o")
  # Rebuilt when the source or a header it includes is newer (clang's -MMD list).
  stale=0
  if [ ! -f "$o" ] || [ ! -f "$o.d" ]; then stale=1
  else
    for dep in $(sed -e 's/^[^:]*://' -e 's/\\$//' "$o.d"); do
      if [ "$dep" -nt "$o" ]; then stale=1; break; fi
    done
  fi
  if [ "$stale" = 1 ]; then "$CXX" "${flags[@]}" -MMD -MF "$o.d" -c "$src" -o "$o"; fi
done

for name in ${FUZZERS:-mail mbox lists}; do
  "$CXX" "${flags[@]}" -fsanitize=fuzzer "$here/${name}_fuzzer.cpp" "${objects[@]}" "${libs[@]}" -o "$out/${name}_fuzzer"
done

# Seeds, named after their corpus path (several files share a name).
seed() { # folder, find expression...
  local dest="$out/$1-seeds"; shift
  rm -rf "$dest"; mkdir -p "$dest" "${dest%-seeds}-corpus"
  find "$root/tests/corpus" -type f "$@" | while read -r f; do
    rel="${f#"$root/tests/corpus/"}"
    cp -f "$f" "$dest/${rel//[\/ ]/_}"
  done
}
seed mail -path '*/eml/*'
seed lists -path '*/eml/*' -name '*.txt' -size -16k
cp -f "$here"/seeds-lists/* "$out/lists-seeds/"
# An mbox of each small message, and one of several, as a mail program drops them.
rm -rf "$out/mbox-seeds"; mkdir -p "$out/mbox-seeds" "$out/mbox-corpus"
n=0
find "$root/tests/corpus/eml" -type f -size -32k | sort | while read -r f; do
  n=$((n + 1))
  { printf 'From sender@example.jp Thu Jan  1 00:00:00 2026\n'; cat "$f"; printf '\n'; } > "$out/mbox-seeds/one-$n"
  [ $((n % 40)) -eq 0 ] && cat "$out"/mbox-seeds/one-$((n - 2)) "$out"/mbox-seeds/one-$((n - 1)) "$out/mbox-seeds/one-$n" > "$out/mbox-seeds/three-$n"
  true
done
echo "built $out/{mail,mbox,lists}_fuzzer; seeds in $out/{mail,mbox,lists}-seeds"
