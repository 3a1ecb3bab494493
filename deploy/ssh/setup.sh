#!/usr/bin/env bash
# Serves an issue of the newsletter over SSH on a Debian machine: an account
# whose every session is the reader on /srv/qel/current, with OpenSSH doing
# the connections, the authentication and the isolation.
#
#   deploy/ssh/setup.sh install --issue FILE|DIR [--key FILE]... [--guest]
#                               [--user NAME] [--reader PATH]
#   deploy/ssh/setup.sh remove [--user NAME]
#
# install, run again, changes only what differs: the issue, the keys (added,
# never dropped), the access (keys or guest). remove takes away all that
# install made: the account, its shell, the sshd_config fragment, the key
# list and /srv/qel. Both reload sshd when it runs. Needs root.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
user=newsletter
reader=""
issue=""
guest=no
keys=()
marker="qel-reader over SSH"  # the account's comment: an account we did not make is never touched
srv=/srv/qel
shell_path=/usr/local/lib/qel-reader/ssh-shell
fragment=/etc/ssh/sshd_config.d/qel-reader.conf
keys_dir=/etc/ssh/qel-reader

die() { echo "setup.sh: $*" >&2; exit 1; }
usage() { sed -n '6,8p' "$0" | sed 's/^# *//' >&2; exit 2; }

[ $# -ge 1 ] || usage
action=$1
shift
while [ $# -gt 0 ]; do
  case $1 in
    --user) user=${2:?}; shift 2 ;;
    --reader) reader=${2:?}; shift 2 ;;
    --issue) issue=${2:?}; shift 2 ;;
    --key) keys+=("${2:?}"); shift 2 ;;
    --guest) guest=yes; shift ;;
    *) usage ;;
  esac
done
[[ $user =~ ^[a-z][a-z0-9_-]{0,30}$ ]] || die "not a plain account name: $user"
[ "$(id -u)" -eq 0 ] || die "must run as root"

ours() { [ "$(getent passwd "$user" | cut -d: -f5)" = "$marker" ]; }

reload_sshd() {
  /usr/sbin/sshd -t || die "sshd rejects its configuration; nothing reloaded"
  if [ -d /run/systemd/system ]; then
    systemctl reload-or-restart ssh
  elif pgrep -x sshd >/dev/null; then
    service ssh reload
  else
    echo "sshd is not running: start it with 'service ssh start'"
  fi
}

do_install() {
  command -v /usr/sbin/sshd >/dev/null || {
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq openssh-server
  }
  [ -n "$reader" ] || reader=$(command -v qel-reader || true)
  [ -n "$reader" ] || die "qel-reader is not installed (or name it with --reader)"
  reader=$(readlink -f "$reader")
  [ -x "$reader" ] || die "$reader is not a program"
  grep -qs '^Include /etc/ssh/sshd_config.d/\*\.conf' /etc/ssh/sshd_config ||
    die "/etc/ssh/sshd_config does not include sshd_config.d/*.conf; add that line at its top"

  # The issue: a copy owned by root, read-only to the account. current names
  # it, so the next issue replaces it in one rename.
  mkdir -p "$srv/issues"
  chmod 755 "$srv" "$srv/issues"
  if [ -n "$issue" ]; then
    [ -d "$issue" ] && issue=$issue/NEWS0001.QEL
    [ -f "$issue" ] || die "no issue at $issue"
    qel_press=$(dirname "$reader")/qel-press
    if [ -x "$qel_press" ]; then "$qel_press" check "$issue" >/dev/null || die "qel-press check finds $issue damaged"; fi
    name=$(sha256sum "$issue" | cut -c1-12)
    mkdir -p "$srv/issues/$name"
    install -m 644 -o root -g root "$issue" "$srv/issues/$name/NEWS0001.QEL"
    chmod 755 "$srv/issues/$name"
    ln -sfn "issues/$name" "$srv/current.new"
    mv -T "$srv/current.new" "$srv/current"
  fi
  [ -e "$srv/current/NEWS0001.QEL" ] || die "no issue yet: name one with --issue"

  # The account's shell runs the reader and nothing else, whatever sshd or
  # anyone else asks of it.
  mkdir -p "$(dirname "$shell_path")"
  sed "s|/usr/bin/qel-reader /srv/qel/current|$reader $srv/current|" "$here/qel-reader-shell" >"$shell_path.new"
  chmod 755 "$shell_path.new"
  mv "$shell_path.new" "$shell_path"

  if getent passwd "$user" >/dev/null; then
    ours || die "an account $user exists and was not made by this script; choose another with --user"
    usermod --shell "$shell_path" --home "$srv" "$user"
  else
    useradd --system --user-group --no-create-home --home-dir "$srv" --shell "$shell_path" --comment "$marker" "$user"
  fi
  # Key-only: "*" matches no password. Guest: the empty password, which
  # sshd accepts only inside the fragment's Match block.
  local password='*'
  [ "$guest" = yes ] && password=""
  [ "$(getent shadow "$user" | cut -d: -f2)" = "$password" ] || usermod --password "$password" "$user"

  mkdir -p "$keys_dir"
  chmod 755 "$keys_dir"
  touch "$keys_dir/authorized_keys"
  chmod 644 "$keys_dir/authorized_keys"
  for file in "${keys[@]}"; do
    [ -f "$file" ] || die "no key file $file"
    while IFS= read -r key; do
      case $key in ssh-* | ecdsa-* | sk-*) ;; *) continue ;; esac
      grep -qxF "restrict,pty $key" "$keys_dir/authorized_keys" || echo "restrict,pty $key" >>"$keys_dir/authorized_keys"
    done <"$file"
  done

  local previous=""
  [ -f "$fragment" ] && previous=$(cat "$fragment")
  sed -e "s|^Match User newsletter\$|Match User $user|" \
      -e "s|/usr/bin/qel-reader /srv/qel/current|$reader $srv/current|" "$here/qel-reader.conf" >"$fragment.new"
  if [ "$guest" = yes ]; then
    sed -i -e '/^    PasswordAuthentication no$/d' -e 's/^    #PasswordAuthentication yes/    PasswordAuthentication yes/' \
        -e 's/^    #PermitEmptyPasswords yes/    PermitEmptyPasswords yes/' "$fragment.new"
  fi
  chmod 644 "$fragment.new"
  mv "$fragment.new" "$fragment"
  if ! /usr/sbin/sshd -t; then
    if [ -n "$previous" ]; then printf '%s\n' "$previous" >"$fragment"; else rm -f "$fragment"; fi
    die "sshd rejects the fragment; the previous one is back"
  fi
  reload_sshd
  echo "Serving $(readlink "$srv/current") to ssh $user@$(hostname -f 2>/dev/null || hostname) ($([ "$guest" = yes ] && echo "open guest account" || echo "keys in $keys_dir/authorized_keys"))"
}

do_remove() {
  if getent passwd "$user" >/dev/null; then
    ours || die "the account $user was not made by this script; left alone"
    pkill -KILL -u "$user" || true
    userdel "$user"
  fi
  rm -f "$fragment" "$shell_path"
  rmdir --ignore-fail-on-non-empty "$(dirname "$shell_path")" 2>/dev/null || true
  rm -rf "$keys_dir" "$srv"
  reload_sshd
  echo "Removed: the account $user, its shell, $fragment, $keys_dir and $srv"
}

case $action in
  install) do_install ;;
  remove) do_remove ;;
  *) usage ;;
esac
