#!/usr/bin/env bash
# Builds the mass-mail messages for 10,000 recipients (1 MB attachment) and
# reports messages per second and peak memory. Usage: bench/sender/run.sh [N]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
ninja -C "$root/build" sender_bench >/dev/null
exec "$root/build/bin/sender_bench" "${1:-10000}"
