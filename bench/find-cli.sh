# Sourced by the benchmark scripts: sets cli to the quillbox-cli to time,
# from the first argument, $QUILLBOX_CLI or the build folders under $root.
cli="${1:-${QUILLBOX_CLI:-}}"
if [ -z "$cli" ]; then
  for c in "$root/build/bin/quillbox-cli" "$root"/build*/bin/quillbox-cli; do
    [ -x "$c" ] && { cli="$c"; break; }
  done
fi
[ -x "$cli" ] || { echo "quillbox-cli not found; build it or pass its path" >&2; exit 2; }
