#!/usr/bin/env bash
# Starts or stops a Firebird server on 127.0.0.1 for the store tests.
#   start: prints shell export lines for the test run (the server's host, a
#          database folder the server can write, and a login of a test user
#          made for this run with a random password)
#   stop:  stops the server processes this script started, by their ids
set -euo pipefail

STATE_DIR=${QUILLBOX_FB_STATE:-/tmp/quillbox-fb-test}
DB_DIR="$STATE_DIR/db"
PIDFILE="$STATE_DIR/fbguard.pid"
TEST_USER=QUILLBOX_TEST
SYSDBA_FILE=/etc/firebird/3.0/SYSDBA.password

port_open() { (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null; }

start() {
  mkdir -p "$DB_DIR"
  chown -R firebird:firebird "$STATE_DIR"
  chmod 770 "$STATE_DIR" "$DB_DIR"
  if ! port_open; then
    su -s /bin/sh firebird -c "/usr/sbin/fbguard -daemon -forever -pidfile $PIDFILE"
    for _ in $(seq 1 100); do port_open && break; sleep 0.1; done
    port_open || { echo "firebird-test-server: the server did not start" >&2; exit 1; }
  fi
  # SYSDBA only makes the test user; the tests log in as that user.
  local sysdba_user sysdba_password password
  sysdba_user=$(sed -n 's/^ISC_USER=//p' "$SYSDBA_FILE" | tr -d '"')
  sysdba_password=$(sed -n 's/^ISC_PASSWORD=//p' "$SYSDBA_FILE" | tr -d '"')
  password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
  # The security database takes no remote statements: users are made
  # through a scratch database of the run.
  rm -f "$DB_DIR/admin.fdb"
  ISC_USER="$sysdba_user" ISC_PASSWORD="$sysdba_password" isql-fb -q >/dev/null <<SQL
CREATE DATABASE '127.0.0.1:$DB_DIR/admin.fdb';
CREATE OR ALTER USER $TEST_USER PASSWORD '$password';
GRANT CREATE DATABASE TO USER $TEST_USER;
COMMIT;
DROP DATABASE;
SQL
  printf 'export QUILLBOX_TEST_FB_HOST=127.0.0.1\n'
  printf 'export QUILLBOX_TEST_FB_DIR=%q\n' "$DB_DIR"
  printf 'export ISC_USER=%q\n' "$TEST_USER"
  printf 'export ISC_PASSWORD=%q\n' "$password"
}

stop() {
  [ -f "$PIDFILE" ] || return 0
  local guard children
  guard=$(cat "$PIDFILE")
  children=$(pgrep -P "$guard" || true)
  kill "$guard" 2>/dev/null || true
  for _ in $(seq 1 50); do kill -0 "$guard" 2>/dev/null || break; sleep 0.1; done
  for pid in $children; do kill "$pid" 2>/dev/null || true; done
  sleep 0.3
  kill -9 "$guard" $children 2>/dev/null || true
  rm -rf "$STATE_DIR"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
