#!/usr/bin/env bash
# A throw-away Dovecot on loopback for the IMAP tests and the benchmark.
#   dovecot-test-server.sh start DIR PLAIN_PORT TLS_PORT [USER PASSWORD]
#     makes DIR/ca.pem (the test CA), DIR/other-ca.pem (a CA that signed
#     nothing of this server's), a certificate for "localhost" only, one
#     user (default "quill" / "quill-test-pw") whose mail is
#     DIR/home/Maildir, and starts Dovecot listening on 127.0.0.1 with IMAP
#     on PLAIN_PORT (STARTTLS offered) and IMAPS on TLS_PORT.
#   dovecot-test-server.sh deliver DIR FOLDER FILE...
#     drops message files into the folder (INBOX or a Maildir++ name).
#   dovecot-test-server.sh deliver-all DIR FOLDER SOURCE
#     copies every file of the folder SOURCE (names already unique) at once
#   dovecot-test-server.sh doveadm DIR ARGS...   doveadm on this instance
#   dovecot-test-server.sh stop DIR              stops it by its master.pid
# Runs as root (Dovecot then serves the mail as nobody) or as an ordinary
# user (everything runs as that user).
set -euo pipefail

cmd=${1:?command}
dir=${2:?folder}
mailUser() { if [ "$(id -u)" = 0 ]; then echo nobody; else id -un; fi; }

case "$cmd" in
start)
  plain=${3:?plain port}
  tls=${4:?tls port}
  user=${5:-quill}
  password=${6:-quill-test-pw}
  mkdir -p "$dir"/run "$dir"/state "$dir"/home/Maildir/{cur,new,tmp}
  dir=$(cd "$dir" && pwd)
  cd "$dir"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Quillbox test CA" \
    -keyout ca.key -out ca.pem >/dev/null 2>&1
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Some other CA" \
    -keyout other-ca.key -out other-ca.pem >/dev/null 2>&1
  openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout server.key -out server.csr >/dev/null 2>&1
  printf 'subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > server.ext
  openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
    -extfile server.ext -out server.crt >/dev/null 2>&1
  chmod 600 server.key ca.key other-ca.key
  owner=$(mailUser)
  uid=$(id -u "$owner"); gid=$(id -g "$owner")
  hash=$(doveadm pw -s SHA512-CRYPT -p "$password")
  echo "$user:$hash:$uid:$gid::$dir/home::" > passwd
  chmod 600 passwd
  if [ "$(id -u)" = 0 ]; then
    # Dovecot's auth process (user dovecot) reads the user list, the mail
    # process (nobody) the home: both must get through the folders above.
    chgrp dovecot passwd && chmod 640 passwd
    p=$dir
    while [ "$p" != / ]; do
      [ "$(stat -c %u "$p")" = 0 ] && chmod o+x "$p"
      p=$(dirname "$p")
    done
  fi
  runAs=""
  if [ "$(id -u)" != 0 ]; then
    # An ordinary user runs every process of the instance as itself.
    runAs="default_login_user = $owner
default_internal_user = $owner
default_internal_group = $(id -gn)"
  fi
  cat > dovecot.conf <<CONF
base_dir = $dir/run
state_dir = $dir/state
log_path = $dir/dovecot.log
listen = 127.0.0.1
protocols = imap
ssl = yes
ssl_cert = <$dir/server.crt
ssl_key = <$dir/server.key
ssl_min_protocol = TLSv1.2
auth_mechanisms = plain login
passdb {
  driver = passwd-file
  args = scheme=SHA512-CRYPT $dir/passwd
}
userdb {
  driver = passwd-file
  args = $dir/passwd
}
mail_location = maildir:~/Maildir
first_valid_uid = 1
first_valid_gid = 1
$runAs
service imap-login {
  inet_listener imap {
    address = 127.0.0.1
    port = $plain
  }
  inet_listener imaps {
    address = 127.0.0.1
    port = $tls
    ssl = yes
  }
}
service anvil {
  chroot =
}
service imap-login {
  chroot =
}
CONF
  chown -R "$owner" home
  dovecot -c dovecot.conf
  # Ready once both ports answer.
  for _ in $(seq 1 100); do
    if (exec 3<>/dev/tcp/127.0.0.1/"$plain") 2>/dev/null && (exec 3<>/dev/tcp/127.0.0.1/"$tls") 2>/dev/null; then
      exit 0
    fi
    sleep 0.1
  done
  echo "dovecot did not start; its log:" >&2
  cat dovecot.log >&2 || true
  exit 1
  ;;
deliver)
  folder=${3:?folder}
  shift 3
  if [ "$folder" = INBOX ]; then box="$dir/home/Maildir"; else box="$dir/home/Maildir/.$folder"; fi
  mkdir -p "$box"/{cur,new,tmp}
  n=0
  for f in "$@"; do
    n=$((n + 1))
    cp "$f" "$box/new/$(date +%s).$$_$n.$RANDOM.quillbox-test"
  done
  chown -R "$(mailUser)" "$dir/home"
  ;;
deliver-all)
  folder=${3:?folder}
  src=${4:?source folder}
  if [ "$folder" = INBOX ]; then box="$dir/home/Maildir"; else box="$dir/home/Maildir/.$folder"; fi
  mkdir -p "$box"/{cur,new,tmp}
  find "$src" -maxdepth 1 -type f -exec cp -t "$box/new" {} +
  chown -R "$(mailUser)" "$dir/home"
  ;;
doveadm)
  shift 2
  doveadm -c "$dir/dovecot.conf" "$@"
  ;;
stop)
  if [ -f "$dir/run/master.pid" ]; then
    pid=$(cat "$dir/run/master.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || exit 0; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  ;;
*)
  echo "unknown command $cmd" >&2
  exit 2
  ;;
esac
