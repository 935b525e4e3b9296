#!/usr/bin/env bash
# Installs every Debian package Quillbox needs to build, run and test.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build g++ pkg-config
  # libraries
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev
  qt6-webengine-dev qt6-webengine-dev-tools libqt6webenginecore6-bin
  # Qt's own texts (dialog buttons, the file dialog) in Japanese
  qt6-translations-l10n
  libgmime-3.0-dev libglib2.0-dev
  # the checksum of a backup copy
  libxxhash-dev
  # Outlook .msg items are compound files
  libgsf-1-dev
  # mail store: Qt SQL's Firebird driver, the client library and gfix, the
  # server for the server-mode tests, the credential store
  libqt6sql6-ibase firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils firebird3.0-server
  qtkeychain-qt6-dev
  # mass mail: SMTP with TLS, the old password file, the test SMTP server and keyring.
  # The SMTP client links libcurl's OpenSSL flavour (libcurl4) by its soname;
  # the curl headers come with libcurl4-gnutls-dev, which libetpan-dev below
  # requires and which excludes libcurl4-openssl-dev.
  libcurl4 libcurl4-gnutls-dev libssl-dev openssl python3-aiosmtpd gnome-keyring dbus-daemon
  # IMAP sync: the client library, the test server (Dovecot on loopback,
  # doveadm for its users and folders) and the benchmark's plain copier
  libetpan-dev dovecot-imapd dovecot-core isync
  # sending through Thunderbird: Ctrl+Enter through the X test extension
  libxtst-dev
  # the store benchmark's reference indexer
  notmuch
  # the desktop look without a desktop: file-type icons, a Japanese font,
  # opening attachments with their programs
  adwaita-icon-theme libfontconfig-dev fonts-noto-cjk xdg-utils
  # decryption: gpg with its agent and a graphical pass-phrase prompt
  gnupg pinentry-gnome3
  # tests and running under a virtual display; python3 reads quillbox-cli's
  # JSON in the part of the suite that runs as an ordinary user
  googletest xvfb xauth imagemagick python3
  # the launcher check and the Debian package test (dpkg-shlibdeps)
  desktop-file-utils dpkg-dev
  # reference TNEF tools the decoder tests compare against
  tnef
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
