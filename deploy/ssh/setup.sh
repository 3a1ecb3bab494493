#!/usr/bin/env bash
# Serves an issue of the newsletter over SSH on a Debian machine: an account
# whose every session is the reader on /srv/qel/current, with OpenSSH doing
# the connections, the authentication and the isolation.
#
#   deploy/ssh/setup.sh install [--issue FILE|DIR] [--key FILE]... [--guest|--keys-only]
#       [--port N] [--listen ADDRESS] [--per-member N] [--per-source N]
#       [--max-readers N] [--idle TIME] [--system-sshd|--own-sshd]
#       [--user NAME] [--reader PATH] [--no-start]
#   deploy/ssh/setup.sh remove
#
# By default the readers get an OpenSSH server of their own (port 2222, its
# own configuration, host key and pid file in /etc/qel-reader-sshd and
# /run/qel-reader-sshd, run by qel-reader-sshd.service); the machine's sshd
# is not touched. --system-sshd puts the account's block into the machine's
# sshd instead (port 22) and checks what sshd makes of it.
#
# Every choice is kept in /etc/qel-reader-sshd/state: install run again
# changes only what it is given (the next issue, more keys, a limit) and
# keeps the rest. Every argument is checked before the first change, and an
# install that fails later takes back what it did. remove ends the readers
# (TERM, then KILL after 2 s), stops the server and takes away everything
# install made. Needs root.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# Where everything goes; the tests set it to a directory of their own.
root=${QEL_SSH_ROOT:-}
sshd=/usr/sbin/sshd
conf_dir=$root/etc/qel-reader-sshd
config=$conf_dir/sshd_config
host_key=$conf_dir/ssh_host_ed25519_key
keys_file=$conf_dir/authorized_keys
state_file=$conf_dir/state
run_dir=$root/run/qel-reader-sshd
pid_file=$run_dir/sshd.pid
places=$run_dir/places
srv=$root/srv/qel
shell_path=$root/usr/local/lib/qel-reader/ssh-shell
unit_name=qel-reader-sshd.service
unit=$root/etc/systemd/system/$unit_name
sys_config=$root/etc/ssh/sshd_config
fragment=$root/etc/ssh/sshd_config.d/qel-reader.conf
tmpfiles=$root/etc/tmpfiles.d/qel-reader-sshd.conf
# An account whose comment is not this one was not made here and is never touched.
marker="qel-reader over SSH"

die() { echo "setup.sh: $*" >&2; exit 1; }
usage() { sed -n '6,10p' "$0" | sed 's/^# *//' >&2; exit 2; }
say() { echo "$*"; }

# systemd runs the server where it runs the machine; never for a test's root.
systemd=no
[ -z "$root" ] && [ -d /run/systemd/system ] && systemd=yes

# ---------------------------------------------------------------- choices
# The defaults, then the state file, then the command line.
user=newsletter access=keys server=own port=2222 listen="" per_member=3 per_source=5
max_readers=200 idle=2h reader=""
read_state() {
  [ -f "$state_file" ] || return 0
  local k v
  while IFS='=' read -r k v; do
    case $k in
      user | access | server | port | listen | per_member | per_source | max_readers | idle | reader)
        printf -v "$k" '%s' "$v" ;;
    esac
  done <"$state_file"
}

[ $# -ge 1 ] || usage
action=$1
shift
read_state
installed_user=""
[ -f "$state_file" ] && installed_user=$user
old_server=$server old_port=$port
issue="" keys=() start=yes
while [ $# -gt 0 ]; do
  case $1 in
    --user) user=${2:?}; shift 2 ;;
    --reader) reader=${2:?}; shift 2 ;;
    --issue) issue=${2:?}; shift 2 ;;
    --key) keys+=("${2:?}"); shift 2 ;;
    --guest) access=guest; shift ;;
    --keys-only) access=keys; shift ;;
    --port) port=${2:?}; shift 2 ;;
    --listen) listen=${2?}; shift 2 ;;
    --per-member) per_member=${2:?}; shift 2 ;;
    --per-source) per_source=${2:?}; shift 2 ;;
    --max-readers) max_readers=${2:?}; shift 2 ;;
    --idle) idle=${2:?}; shift 2 ;;
    --system-sshd) server=system; shift ;;
    --own-sshd) server=own; shift ;;
    --no-start) start=no; shift ;;
    *) usage ;;
  esac
done

# ---------------------------------------------------------------- checks
count() { # NAME VALUE MIN MAX
  [[ $2 =~ ^[0-9]{1,6}$ ]] && [ "$2" -ge "$3" ] && [ "$2" -le "$4" ] || die "$1 must be a number from $3 to $4, not '$2'"
}
seconds() { # 90, 90s, 15m, 2h
  [[ $1 =~ ^([0-9]{1,6})([smh]?)$ ]] || return 1
  local n=$((10#${BASH_REMATCH[1]}))
  case ${BASH_REMATCH[2]} in m) n=$((n * 60)) ;; h) n=$((n * 3600)) ;; esac
  echo "$n"
}
# Whether something listens on TCP port $1 (any address), from /proc.
port_taken() {
  local hex
  hex=$(printf '%04X' "$1")
  awk -v p=":$hex" '$4 == "0A" && substr($2, length($2) - 4) == p { found = 1 } END { exit !found }' \
    /proc/net/tcp /proc/net/tcp6 2>/dev/null
}
ours() { [ "$(getent passwd "$user" | cut -d: -f5)" = "$marker" ]; }
own_pid() { # the pid in our pid file, when that process is our sshd
  local pid
  pid=$(cat "$pid_file" 2>/dev/null) || return 1
  [[ $pid =~ ^[0-9]+$ ]] && [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$sshd" ] &&
    tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "-f $config" && echo "$pid"
}

check_install() {
  [ "$(id -u)" -eq 0 ] || die "must run as root"
  [[ $user =~ ^[a-z][a-z0-9_-]{0,30}$ ]] || die "not a plain account name: $user"
  [ -z "$installed_user" ] || [ "$installed_user" = "$user" ] ||
    die "the readers' account is $installed_user; remove it first to use another"
  if getent passwd "$user" >/dev/null; then
    ours || die "an account $user exists and was not made by this script; choose another with --user"
  fi
  [[ $access =~ ^(keys|guest)$ ]] && [[ $server =~ ^(own|system)$ ]] || die "$state_file is damaged"
  count --port "$port" 1 65535
  count --per-member "$per_member" 1 1000
  count --per-source "$per_source" 1 1000
  count --max-readers "$max_readers" 1 10000
  idle_s=$(seconds "$idle") && [ "$idle_s" -gt 0 ] || die "--idle takes a time such as 7200, 90m or 2h, not '$idle'"
  [ -z "$listen" ] || [[ $listen =~ ^[0-9a-fA-F.:]+$ ]] || die "--listen takes an IP address, not '$listen'"
  if [ "$server" = own ] && ! { [ "$old_server" = own ] && [ "$port" = "$old_port" ] && own_pid >/dev/null; }; then
    ! port_taken "$port" || die "port $port is in use; choose another with --port"
  fi
  [ -n "$reader" ] || reader=$(command -v qel-reader || true)
  [ -n "$reader" ] || die "qel-reader is not installed (or name it with --reader)"
  reader=$(readlink -f "$reader")
  [ -x "$reader" ] && [ -f "$reader" ] || die "$reader is not a program"
  if [ -n "$issue" ]; then
    [ -d "$issue" ] && issue=$issue/NEWS0001.QEL
    [ -f "$issue" ] || die "no issue at $issue"
    local press
    press=$(dirname "$reader")/qel-press
    if [ -x "$press" ]; then "$press" check "$issue" >/dev/null || die "qel-press check finds $issue damaged"; fi
  elif [ ! -e "$srv/current/NEWS0001.QEL" ]; then
    die "no issue yet: name one with --issue"
  fi
  local file
  for file in "${keys[@]}"; do
    [ -f "$file" ] || die "no key file $file"
    grep -Eq '^(ssh-|ecdsa-|sk-)' "$file" && ssh-keygen -l -f "$file" >/dev/null 2>&1 ||
      die "$file holds no public key"
  done
  if [ "$server" = system ]; then
    [ -f "$sys_config" ] || die "no $sys_config: is openssh-server installed?"
    grep -qs "^Include $root/etc/ssh/sshd_config.d/\*\.conf" "$sys_config" ||
      die "$sys_config does not include sshd_config.d/*.conf; add that line at its top"
  fi
}

# ---------------------------------------------------------------- undo
# Each change records how to take it back; a failed install runs them
# backwards, so that it leaves the machine as it found it.
undo=()
finished=no
rollback() {
  [ "$finished" = no ] && [ ${#undo[@]} -gt 0 ] || return 0
  echo "setup.sh: taking back what this install did" >&2
  local i
  for ((i = ${#undo[@]} - 1; i >= 0; i--)); do eval "${undo[i]}" >/dev/null 2>&1 || true; done
}
trap rollback EXIT
q() { printf '%q' "$1"; }
# Puts SRC (a file made in the staging directory) at DEST, keeping DEST's old content for undo.
put() { # SRC DEST MODE
  local src=$1 dest=$2 mode=$3
  if [ -f "$dest" ] && cmp -s "$src" "$dest"; then return 0; fi
  make_dir "$(dirname "$dest")"
  if [ -e "$dest" ] || [ -L "$dest" ]; then
    cp -a "$dest" "$stage/undo.$((${#undo[@]}))"
    undo+=("cp -a $(q "$stage/undo.$((${#undo[@]}))") $(q "$dest")")
  else
    undo+=("rm -f $(q "$dest")")
  fi
  install -m "$mode" -o root -g root "$src" "$dest.new"
  mv -f "$dest.new" "$dest"
}
take_away() { # FILE, kept for undo
  [ -e "$1" ] || return 0
  cp -a "$1" "$stage/undo.$((${#undo[@]}))"
  undo+=("cp -a $(q "$stage/undo.$((${#undo[@]}))") $(q "$1")")
  rm -f "$1"
}
make_dir() { # DIR [MODE]
  [ -d "$1" ] && return 0
  make_dir "$(dirname "$1")"
  mkdir -m "${2:-755}" "$1"
  undo+=("rmdir $(q "$1")")
}

# ---------------------------------------------------------------- files
# The account's block, from qel-reader.conf, with this machine's values in.
write_block() {
  sed -e "s|^Match User newsletter\$|Match User $user|" \
      -e "s|^    ForceCommand .*|    ForceCommand $shell_path|" \
      -e "s|^    AuthorizedKeysFile .*|    AuthorizedKeysFile $keys_file|" \
      -e "s|^    ChannelTimeout .*|    ChannelTimeout session*=$idle_s|" "$here/qel-reader.conf" >"$1"
  if [ "$access" = guest ]; then
    sed -i -e '/^    PasswordAuthentication no$/d' -e 's/^    #PasswordAuthentication yes/    PasswordAuthentication yes/' \
        -e 's/^    #PermitEmptyPasswords yes/    PermitEmptyPasswords yes/' "$1"
  fi
}
write_config() { # the readers' own server: its global part, then the account's block
  # All logins at once are never fewer than one address may have.
  local startups=$((per_source > 30 ? per_source : 30))
  {
    sed -e "s|^Port .*|Port $port|" -e "s|^HostKey .*|HostKey $host_key|" -e "s|^PidFile .*|PidFile $pid_file|" \
        -e "s|^AllowUsers .*|AllowUsers $user|" -e "s|^PerSourceMaxStartups .*|PerSourceMaxStartups $per_source|" \
        -e "s|^ChannelTimeout .*|ChannelTimeout session*=$idle_s|" \
        -e "s|^MaxStartups .*|MaxStartups $startups:30:$((startups > 50 ? 2 * startups : 100))|" \
        "$here/qel-reader-sshd.conf"
    [ -z "$listen" ] || echo "ListenAddress $listen"
    echo
    cat "$stage/block"
  } >"$1"
}
write_unit() {
  local group
  group=$(id -gn "$user" 2>/dev/null || echo "$user")
  sed -e "s|/etc/qel-reader-sshd/sshd_config|$config|g" -e "s|/run/qel-reader-sshd/places|$places|" \
      -e "s|-g newsletter|-g $group|" \
      -e "s|^TasksMax=.*|TasksMax=$((4 * max_readers + 32))|" \
      -e "s|^MemoryMax=.*|MemoryMax=$((8 * max_readers + 64))M|" \
      -e "s|^CPUQuota=.*|CPUQuota=$((max_readers < 10 ? 10 : max_readers))%|" "$here/$unit_name" >"$1"
}
write_shell() {
  sed -e "s|^reader=.*|reader=$reader|" -e "s|^issue=.*|issue=$srv/current|" -e "s|^places=.*|places=$places|" \
      -e "s|^per_member=.*|per_member=$per_member|" -e "s|^max_readers=.*|max_readers=$max_readers|" \
      "$here/qel-reader-shell" >"$1"
}
write_state() {
  {
    echo "# deploy/ssh/setup.sh's choices; every install reapplies them"
    for k in user access server port listen per_member per_source max_readers idle reader; do echo "$k=${!k}"; done
  } >"$1"
}

# Every setting of CONFIG_PART must be what sshd does for the account, as
# "sshd -T" prints it after reading CONFIG (all its files) for a login of
# the account from a far address: each setting's lines there, all of them
# (AcceptEnv and the like take more than one), are the ones written here.
verify() { # CONFIG CONFIG_PART
  local effective key line k want got differ=()
  local -A expect=()
  effective=$("$sshd" -T -f "$1" -C "user=$user,host=qel-reader.invalid,addr=192.0.2.1,laddr=192.0.2.2,lport=$port" 2>&1) ||
    die "sshd rejects its configuration: $effective"
  while read -r key line; do
    case $key in '' | \#* | Match | ListenAddress | HostKey) continue ;; esac
    k=${key,,}
    expect[$k]+="$k $line"$'\n'
  done <"$2"
  for k in "${!expect[@]}"; do
    want=$(printf "%s" "${expect[$k]}" | sort -fu)
    got=$(grep -i "^$k " <<<"$effective" | sort -fu || true)
    [ "${want,,}" = "${got,,}" ] || differ+=("$(paste -sd ' ' <<<"$want") (sshd: $(paste -sd ';' <<<"$got" | sed 's/;/; /g'))")
  done
  [ ${#differ[@]} -eq 0 ] && return 0
  printf 'setup.sh: sshd does not do what the configuration says for %s:\n' "$user" >&2
  printf '  %s\n' "${differ[@]}" >&2
  echo "setup.sh: another file of sshd's configuration sets these first; nothing is left changed" >&2
  exit 1
}

# ---------------------------------------------------------------- servers
# Waits until the server answers on its port (5 s at most).
answers() {
  local host=${listen:-127.0.0.1} i
  [ "$host" = "0.0.0.0" ] && host=127.0.0.1
  [ "$host" = "::" ] && host=::1
  for ((i = 0; i < 100; i++)); do
    if (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null; then return 0; fi
    sleep 0.05
  done
  return 1
}
# The places' directory: the account makes its place files there, and
# cannot remove another's (sticky).
runtime_dirs() {
  install -d -m 0755 /run/sshd
  make_dir "$run_dir" 755
  make_dir "$places" 1770
  chgrp "$(id -gn "$user")" "$places"
  chmod 1770 "$places"
}
start_own() {
  runtime_dirs
  if [ "$systemd" = yes ]; then
    systemctl daemon-reload
    systemctl enable --now "$unit_name" || die "systemctl could not start $unit_name: see journalctl -u $unit_name"
  else
    # No service manager (a container): the unit's command, detached.
    setsid "$sshd" -D -f "$config" </dev/null >/dev/null 2>&1 &
  fi
  answers && own_pid >/dev/null || die "the readers' sshd did not start on port $port"
}
reload_own() {
  local pid
  if [ "$systemd" = yes ]; then
    systemctl daemon-reload
    systemctl reload "$unit_name" || die "systemctl could not reload $unit_name"
    systemctl is-active -q "$unit_name" || die "$unit_name is not running after the reload"
  else
    pid=$(own_pid) || die "the readers' sshd is not running (no live pid in $pid_file)"
    kill -HUP "$pid" || die "could not signal the readers' sshd (pid $pid)"
    # sshd runs itself anew on SIGHUP, with the same pid.
    sleep 0.2
    own_pid >/dev/null && answers || die "the readers' sshd (pid $pid) did not come back after the reload"
  fi
}
# Whether a process runs (a zombie has ended: only its parent's wait is
# missing, and without a service manager nobody may ever wait for it).
running() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null) || return 1
  [ "${state%% *}" != Z ]
}
live_processes_of() { # UID
  local p
  for p in $(pgrep -u "$1" || true); do running "$p" && echo "$p"; done
}
stop_own() {
  local pid i
  if [ "$systemd" = yes ] && [ -f "$unit" ]; then
    systemctl disable --now "$unit_name" >/dev/null 2>&1 || true
  fi
  pid=$(own_pid) || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  for ((i = 0; i < 40; i++)); do running "$pid" || return 0; sleep 0.05; done
  kill -KILL "$pid" 2>/dev/null || true
}
# The machine's sshd: the pid in the pid file its own configuration names.
reload_system() {
  local pidfile pid
  if [ "$systemd" = yes ]; then
    systemctl reload ssh || die "systemctl could not reload ssh"
    return 0
  fi
  pidfile=$("$sshd" -T -f "$sys_config" -C user=root,host=localhost,addr=127.0.0.1 2>/dev/null | awk '$1 == "pidfile" { print $2 }')
  pid=$(cat "$pidfile" 2>/dev/null || true)
  if [[ $pid =~ ^[0-9]+$ ]] && [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$sshd" ]; then
    kill -HUP "$pid" || die "could not signal the machine's sshd (pid $pid)"
  else
    echo "setup.sh: the machine's sshd is not running; it reads the change when it starts (service ssh start)" >&2
  fi
}

# Ends the account's readers: TERM first, so that each restores its
# member's terminal before sshd closes the connection; what is left after
# 2 s gets KILL.
end_sessions() {
  local uid pids=() p i
  uid=$(id -u "$user" 2>/dev/null) || return 0
  for p in $(live_processes_of "$uid"); do
    [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$sshd" ] || pids+=("$p")
  done
  [ ${#pids[@]} -eq 0 ] || kill -TERM "${pids[@]}" 2>/dev/null || true
  for ((i = 0; i < 40; i++)); do
    [ -n "$(live_processes_of "$uid")" ] || break
    sleep 0.05
  done
  if [ -n "$(live_processes_of "$uid")" ]; then
    pkill -KILL -u "$uid" || true
    sleep 0.1
  fi
  # What a killed sshd could not remove: the files that told each session
  # how it logged in (ExposeAuthInfo).
  find /tmp -maxdepth 1 -name 'sshauth.*' -uid "$uid" -delete 2>/dev/null || true
}

# ---------------------------------------------------------------- actions
do_install() {
  command -v "$sshd" >/dev/null || {
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq openssh-server
  }
  check_install
  stage=$(mktemp -d)
  undo+=("rm -rf $(q "$stage")")
  chmod 700 "$stage"

  # Everything is made in the staging directory and checked there first.
  write_block "$stage/block"
  write_shell "$stage/shell"
  write_state "$stage/state"
  if [ "$server" = own ]; then
    write_config "$stage/sshd_config"
    write_unit "$stage/unit"
    [ -f "$host_key" ] || ssh-keygen -q -t ed25519 -N "" -C "qel-reader-sshd" -f "$stage/host_key"
    # The staged configuration with the staged host key, for the checks.
    sed "s|^HostKey .*|HostKey $( [ -f "$host_key" ] && echo "$host_key" || echo "$stage/host_key")|" \
      "$stage/sshd_config" >"$stage/sshd_config.check"
    install -d -m 0755 /run/sshd
    verify "$stage/sshd_config.check" "$stage/sshd_config"
  fi

  # The account: its home the issue's directory, its shell the reader.
  make_dir "$srv" 755
  make_dir "$srv/issues" 755
  put "$stage/shell" "$shell_path" 755
  if getent passwd "$user" >/dev/null; then
    local old
    old=$(getent passwd "$user" | cut -d: -f6,7)
    if [ "$old" != "$srv:$shell_path" ]; then
      usermod --shell "$shell_path" --home "$srv" "$user"
      undo+=("usermod --home $(q "${old%%:*}") --shell $(q "${old#*:}") $user")
    fi
  else
    useradd --system --user-group --no-create-home --home-dir "$srv" --shell "$shell_path" --comment "$marker" "$user"
    undo+=("userdel $user")
  fi
  # Key-only: "*" matches no password. Guest: the empty password, which
  # sshd accepts only inside the account's block.
  local password='*' old_password
  [ "$access" = guest ] && password=""
  old_password=$(getent shadow "$user" | cut -d: -f2)
  if [ "$old_password" != "$password" ]; then
    usermod --password "$password" "$user"
    undo+=("usermod --password $(q "$old_password") $user")
  fi

  # The issue: a copy owned by root, read-only to the account. current
  # names it, so the next issue replaces it in one rename; readers already
  # open keep the file they opened.
  if [ -n "$issue" ]; then
    local name
    name=$(sha256sum "$issue" | cut -c1-12)
    make_dir "$srv/issues/$name" 755
    put "$issue" "$srv/issues/$name/NEWS0001.QEL" 644
    local before
    before=$(readlink "$srv/current" 2>/dev/null || true)
    ln -sfn "issues/$name" "$srv/current.new"
    mv -T "$srv/current.new" "$srv/current"
    if [ -n "$before" ]; then undo+=("ln -sfn $(q "$before") $(q "$srv/current")"); else undo+=("rm -f $(q "$srv/current")"); fi
  fi

  # Keys are added, never dropped: a member is removed by deleting a line.
  make_dir "$conf_dir" 755
  cp "$keys_file" "$stage/keys" 2>/dev/null || : >"$stage/keys"
  local file key
  for file in "${keys[@]}"; do
    while IFS= read -r key; do
      case $key in ssh-* | ecdsa-* | sk-*) ;; *) continue ;; esac
      grep -qxF "restrict,pty $key" "$stage/keys" || echo "restrict,pty $key" >>"$stage/keys"
    done <"$file"
  done
  put "$stage/keys" "$keys_file" 644

  if [ "$server" = own ]; then
    if [ ! -f "$host_key" ]; then
      put "$stage/host_key" "$host_key" 600
      put "$stage/host_key.pub" "$host_key.pub" 644
    fi
    put "$stage/sshd_config" "$config" 644
    put "$stage/unit" "$unit" 644
    put "$stage/state" "$state_file" 644
    runtime_dirs
    [ "$old_server" = system ] && take_away "$fragment"
    if [ "$start" = yes ]; then
      if own_pid >/dev/null || { [ "$systemd" = yes ] && systemctl is-active -q "$unit_name"; }; then
        reload_own
      else
        start_own
        undo+=("QEL_SSH_ROOT=$(q "$root") $(q "$here/setup.sh") stop-server")
      fi
    fi
    [ "$old_server" = system ] && reload_system
  else
    put "$stage/block" "$fragment" 644
    put "$stage/state" "$state_file" 644
    runtime_dirs
    if [ "$systemd" = yes ]; then
      # No unit makes the places' directory at boot here: systemd-tmpfiles does.
      printf 'd %s 0755 root root -\nd %s 1770 root %s -\n' "$run_dir" "$places" "$(id -gn "$user")" >"$stage/tmpfiles"
      put "$stage/tmpfiles" "$tmpfiles" 644
    fi
    verify "$sys_config" "$stage/block"
    if [ "$old_server" = own ]; then
      stop_own
      rm -f "$config" "$unit"
    fi
    [ "$start" = no ] || reload_system
  fi
  finished=yes
  rm -rf "$stage"

  local where
  if [ "$server" = own ]; then where="port $port, the readers' own sshd"; else where="the machine's sshd"; fi
  say "Serving $(readlink "$srv/current") to ssh $user@$(hostname -f 2>/dev/null || hostname) on $where" \
      "($([ "$access" = guest ] && echo "open guest account" || echo "keys in $keys_file"));" \
      "at most $per_member readers per $([ "$access" = guest ] && echo address || echo key), $max_readers in all"
}

do_remove() {
  [ "$(id -u)" -eq 0 ] || die "must run as root"
  if getent passwd "$user" >/dev/null; then
    ours || die "the account $user was not made by this script; left alone"
  fi
  # The readers end first, each restoring its member's terminal while sshd
  # still carries what it writes (stopping the unit would end sshd's
  # sessions with them); then the server, and whoever came in meanwhile.
  end_sessions
  stop_own
  if [ -f "$fragment" ]; then
    rm -f "$fragment"
    reload_system
  fi
  end_sessions
  getent passwd "$user" >/dev/null && userdel "$user"
  if [ "$systemd" = yes ] && [ -f "$unit" ]; then
    rm -f "$unit"
    systemctl daemon-reload
  fi
  rm -f "$unit" "$shell_path" "$tmpfiles"
  rmdir --ignore-fail-on-non-empty "$(dirname "$shell_path")" 2>/dev/null || true
  rm -rf "$conf_dir" "$run_dir" "$srv"
  say "Removed: the account $user, its sessions and its server, $conf_dir, $shell_path and $srv"
}

case $action in
  install) do_install ;;
  remove) do_remove ;;
  stop-server) stop_own ;;  # for a failed install's undo
  *) usage ;;
esac
