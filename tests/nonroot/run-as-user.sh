#!/usr/bin/env bash
# The end-to-end part of the suite as an ordinary user, since a desktop
# program is run by one: quillbox-cli init, import of corpus files, list,
# search, export, an mbox out and in again, a maildir, and backup; the
# window's first start (the real program with a message to open, and a first
# start that opens a message and registers it) on a virtual display of its
# own.
#
# Run as root, it makes a system user for itself (once) and runs as that
# user; run by anyone else, it runs as that user. Either way the run gets a
# home and a runtime folder of its own, so a developer's own store is never
# touched.
#
# usage: run-as-user.sh BIN_DIR FIRST_START_TEST CORPUS_EML_DIR
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
  bin=$1 first_start_test=$2 corpus=$3
  # The build tree may lie where the user cannot go (a clone under /root):
  # what the run needs is copied into a folder of the user's own.
  stage=$(mktemp -d "${TMPDIR:-/tmp}/quillbox-nonroot.XXXXXX")
  trap 'rm -rf "$stage"' EXIT
  mkdir -p "$stage/bin" "$stage/corpus"
  cp -r "$bin"/. "$stage/bin/"
  cp "$first_start_test" "$stage/bin/first-start-window"
  cp "$0" "$stage/run-as-user.sh"
  for f in shirasagi_shirasagi/mail_page/basic/UTF-8.eml shirasagi_shirasagi/mail_page/basic/ISO-2022-JP.eml \
           shirasagi_shirasagi/webmail/mail-1.eml Sicos1977_MSGReader/TestWithAttachments.eml; do
    cp "$corpus/$f" "$stage/corpus/$(echo "$f" | tr / _)"
  done
  # Only what the child needs from this environment: the web view's flags
  # of the test script, and nothing that chooses folders for it.
  keep=(PATH="/usr/local/bin:/usr/bin:/bin" LANG="${LANG:-C.UTF-8}")
  [ -n "${QTWEBENGINE_CHROMIUM_FLAGS:-}" ] && keep+=(QTWEBENGINE_CHROMIUM_FLAGS="$QTWEBENGINE_CHROMIUM_FLAGS")
  if [ "$(id -u)" -eq 0 ]; then
    user=quillbox-test
    if ! getent passwd "$user" >/dev/null; then
      useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" ||
        user=nobody
    fi
    group=$(id -gn "$user")
    chown -R "$user:$group" "$stage"
    echo "running as $user"
    # setpriv: no PAM session, no login shell; the user's own groups only.
    set +e
    setpriv --reuid="$user" --regid="$group" --init-groups -- \
      env -i "${keep[@]}" bash "$stage/run-as-user.sh" --inside "$stage"
    rc=$?
    set -e
  else
    echo "running as $(id -un)"
    set +e
    env -i "${keep[@]}" bash "$stage/run-as-user.sh" --inside "$stage"
    rc=$?
    set -e
  fi
  # Screenshots of the window for whoever looks at the run.
  cp "$stage"/*.png . 2>/dev/null || true
  exit "$rc"
fi

# From here on: as the user, in the stage folder.
stage=$2
export HOME="$stage/home" XDG_RUNTIME_DIR="$stage/run" TMPDIR="$stage/tmp"
mkdir -p "$HOME" "$TMPDIR"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
cd "$stage"
[ "$(id -u)" -ne 0 ] || { echo "FAIL: still root" >&2; exit 1; }
cli="$stage/bin/quillbox-cli"
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }
corpus=("$stage"/corpus/*.eml)

step "quillbox-cli init"
mkdir -p "$HOME/mail"
db="$HOME/mail/store.fdb"
"$cli" init --db "$db" || fail "init"

step "quillbox-cli import"
out=$("$cli" import --db "$db" "${corpus[@]}") || fail "import: $out"
[ "$(grep -c '^inserted' <<<"$out")" -eq "${#corpus[@]}" ] || fail "import: $out"

step "quillbox-cli list"
"$cli" list --json --db "$db" >list.json || fail "list"
rows=$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))))' list.json)
[ "$rows" -eq "${#corpus[@]}" ] || fail "list: $rows rows"

step "quillbox-cli search"
out=$("$cli" search --subject 'ISO-2022*' --db "$db") || fail "search"
[ "$(grep -c . <<<"$out")" -eq 1 ] && grep -q 'ISO-2022-JP' <<<"$out" || fail "search: $out"

step "quillbox-cli export"
read -r id date file < <(python3 -c '
import json, sys
row = [r for r in json.load(open(sys.argv[1])) if r["MESSAGE_SUBJECT"] == "UTF-8"][0]
print(row["MESSAGE_ID"], row["MESSAGE_DATE"].replace(" ", "T"), row["MESSAGE_FILENAME"])' list.json)
"$cli" export --id "$id" --date "${date/T/ }" --out "$HOME/exported.eml" --db "$db" || fail "export"
cmp "$HOME/exported.eml" "$stage/corpus/shirasagi_shirasagi_mail_page_basic_UTF-8.eml" || fail "export: other bytes"

step "quillbox-cli export --mbox, import --mbox and --maildir"
"$cli" export --mbox "$HOME/all.mbox" --db "$db" >/dev/null || fail "export --mbox"
[ "$(grep -c '^From ' "$HOME/all.mbox")" -ge "${#corpus[@]}" ] || fail "export --mbox: too few messages"
"$cli" init --db "$HOME/mail/from-mbox.fdb" || fail "init for the mbox"
out=$("$cli" import --db "$HOME/mail/from-mbox.fdb" --mbox "$HOME/all.mbox") || fail "import --mbox: $out"
[ "$(grep -c '^inserted' <<<"$out")" -eq "${#corpus[@]}" ] || fail "import --mbox: $out"
mkdir -p "$HOME/Maildir/cur" "$HOME/Maildir/new" "$HOME/Maildir/tmp"
cp "${corpus[@]}" "$HOME/Maildir/new/"
out=$("$cli" import --db "$db" --maildir "$HOME/Maildir") || fail "import --maildir: $out"
[ "$(grep -c '^duplicate' <<<"$out")" -eq "${#corpus[@]}" ] || fail "import --maildir: $out"

step "quillbox-cli backup"
mkdir -p "$HOME/backup"
"$cli" backup --dest "$HOME/backup" --db "$db" "$db" || fail "backup"
copy=$(find "$HOME/backup" -type f -name '*.fdb' | head -1)
[ -n "$copy" ] || fail "backup: no copy"
rows=$("$cli" list --json --db "$copy" | python3 -c 'import json,sys; print(len(json.load(sys.stdin)))') ||
  fail "backup: the copy does not open"
[ "$rows" -eq "${#corpus[@]}" ] || fail "backup: $rows rows in the copy"

step "the window's first start, with a message to open"
message="$stage/corpus/shirasagi_shirasagi_mail_page_basic_UTF-8.eml"
export HOME="$stage/home-window"
mkdir -p "$HOME"
window_check='
  "$1/bin/quillbox" "$2" &
  pid=$!
  title="$HOME/.local/share/Kestrova/QuillboxDB/\$FormTitle.txt"
  for _ in $(seq 1 150); do
    grep -qs "QuillboxDB.fdb" "$title" && ls "$HOME/.local/share/Kestrova/QuillboxDB/mail_dat/"* >/dev/null 2>&1 && break
    sleep 0.2
  done
  sleep 1
  import -window root "$1/window-first-start.png" 2>/dev/null || true
  kill -TERM "$pid"
  wait "$pid"
  rc=$?
  grep -qs "QuillboxDB.fdb" "$title" || { echo "title without the store: $(cat "$title" 2>/dev/null)" >&2; exit 1; }
  exit "$rc"'
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c "$window_check" sh "$stage" "$message" ||
  fail "the window did not come up with its store"
[ -f "$HOME/.local/share/Kestrova/QuillboxDB/QuillboxDB.fdb" ] || fail "the window made no store"

step "a first start that opens a message and registers it"
export HOME="$stage/home-register"
mkdir -p "$HOME"
QUILLBOX_NONROOT_MESSAGE="$message" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$stage/bin/first-start-window" || fail "register in the window"
# The settings now name the store the window made: quillbox-cli finds the message there.
"$cli" list | grep -q 'UTF-8' || fail "the registered message is not listed"

echo "all steps passed as $(id -un)"
