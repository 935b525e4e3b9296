#!/usr/bin/env bash
# Batch registration through the window ("メールを開く", batch mode) beside
# quillbox-cli import of the same files, each into a fresh embedded store.
#   bench/intake/run.sh [COUNT]      (default 1000 messages)
set -euo pipefail
cd "$(dirname "$0")/../.."
COUNT=${1:-1000}
scripts/build.sh intake_bench quillbox-cli >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/reader/make_corpus.py "$work/corpus" 1 "$COUNT" >/dev/null
files=("$work"/corpus/small/*.eml)
export QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox"
echo "window, batch mode:"
xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/intake_bench "${files[@]}" 2>/dev/null
echo "quillbox-cli import:"
build/bin/quillbox-cli init --db "$work/cli.fdb" >/dev/null
start=$(date +%s.%N)
build/bin/quillbox-cli import --db "$work/cli.fdb" "${files[@]}" >/dev/null 2>&1 || true
end=$(date +%s.%N)
python3 -c "import sys; s=float(sys.argv[2])-float(sys.argv[1]); print(f'{int(sys.argv[3])} files, {s:.2f} s, {int(sys.argv[3])/s:.1f} messages/s')" "$start" "$end" "${#files[@]}"
