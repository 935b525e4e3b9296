#!/usr/bin/env bash
# Builds the test suite with AddressSanitizer and UBSan into build-asan/ and
# runs it under a virtual display. Not part of CI: it is slow, and meant to be
# run now and then at low priority.
#   scripts/sanitize.sh                 every test executable
#   scripts/sanitize.sh test_tnef ...   only these executables (and what they need)
# The build runs on one core (NINJA_JOBS to change it). When the Firebird test
# server's environment (/tmp/quillbox-fb.env) is there, the server-mode store
# tests use it; otherwise they are skipped as in any run without a server.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="$root/build-asan"
targets=("$@")

# clang's sanitizers if clang is there, GCC's otherwise: both find the same
# classes of fault.
if command -v clang++-14 >/dev/null 2>&1; then
  compilers=(-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14)
else
  compilers=()
fi
launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${compilers[@]}" "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_C_FLAGS="$sanitize" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
ninja -C "$build" -j"${NINJA_JOBS:-1}" "${targets[@]}"

# Leaks are findings; GLib's and fontconfig's own process-long caches are not.
# intercept_tls_get_addr=0: clang 14's leak checker misreads the dynamic TLS
# blocks of this glibc (those of the Firebird engine the client loads) and
# its tracer dies on them; the threads' own stacks and static TLS are still
# scanned.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:intercept_tls_get_addr=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitize-lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox"   # tests run as root here; the program keeps the sandbox
# shellcheck disable=SC1091
[ -f /tmp/quillbox-fb.env ] && source /tmp/quillbox-fb.env

filter=()
if [ "${#targets[@]}" -gt 0 ]; then
  # CTest names its tests after the suites; select by the executables' own lists.
  names=()
  for t in "${targets[@]}"; do
    exe="$(find "$build/tests" -type f -name "$t" -perm -u+x | head -1)"
    [ -n "$exe" ] || continue
    names+=($("$exe" --gtest_list_tests | awk '/^[^ ]/ {sub(/\.$/, ""); print "^" $1 "\\."}'))
  done
  filter=(-R "$(IFS='|'; echo "${names[*]}")")
fi
cd "$build"
mkdir -p Testing
rc=0
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j1 --timeout 1800 "${filter[@]}" 2>&1 \
  | tee Testing/sanitize-output.log || rc=$?
grep -E '^[0-9]+% tests passed' Testing/sanitize-output.log | tail -1 || true
exit "$rc"
