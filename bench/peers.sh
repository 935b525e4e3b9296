# Sourced by the benchmark scripts: the peers index the same maildir in the
# same run. Each prints "<what> <messages> <seconds>" for the caller's rate
# line, or one line saying it was skipped when the peer is not installed.
#   peer_notmuch_new MAILDIR DBFOLDER CONFIGFILE   (XAPIAN_CJK_NGRAM as set)
#   peer_mu_index MAILDIR MUHOME
peer_seconds_since() { echo "$(date +%s.%N) - $1" | bc; }

peer_notmuch_new() {
  command -v notmuch >/dev/null || { echo "notmuch new: skipped (notmuch is not installed)" >&2; return 1; }
  mkdir -p "$2"
  cat >"$3" <<CFG
[database]
path=$2
mail_root=$1
[new]
tags=unread;
[user]
name=Bench
primary_email=me@example.org
CFG
  local start; start=$(date +%s.%N)
  NOTMUCH_CONFIG="$3" notmuch new --quiet >/dev/null 2>&1
  local took; took=$(peer_seconds_since "$start")
  echo "notmuch-new $(NOTMUCH_CONFIG="$3" notmuch count '*') $took"
}

peer_mu_index() {
  command -v mu >/dev/null || { echo "mu index: skipped (maildir-utils is not installed)" >&2; return 1; }
  mu init --quiet --muhome="$2" --maildir="$1" >/dev/null
  local start; start=$(date +%s.%N)
  mu index --quiet --muhome="$2" >/dev/null 2>&1
  local took; took=$(peer_seconds_since "$start")
  echo "mu-index $(mu find --muhome="$2" --fields=i '' 2>/dev/null | wc -l) $took"
}
