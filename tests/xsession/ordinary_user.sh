# shellcheck shell=bash
# Sourced by the session launchers that run a desktop as a user would
# (run_in_sway.sh, run_in_mutter.sh). Run as root, ordinary_user sets
# as_user to the command prefix that runs a command as the unprivileged
# user XSESSION_USER (default cinevo-test, created when missing), gives that
# user access to what it reads and writes, and keeps only the search path's
# folders it can reach; as anyone else it leaves as_user empty.
#
#   ordinary_user READS_ARRAY_NAME WRITES_ARRAY_NAME
#
# READS names what the command reads (the build tree, the sources), WRITES
# folders it writes into (made when missing). Sets user and as_user.
as_user=()
ordinary_user() {
  local -n user_reads="$1" user_writes="$2"
  [ "$(id -u)" = 0 ] || return 0
  user="${XSESSION_USER:-cinevo-test}"
  if ! id -u "$user" >/dev/null 2>&1; then
    # Another run may create it at the same moment: only its absence afterwards is an error.
    useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" \
      2>/dev/null || id -u "$user" >/dev/null
  fi
  as_user=(setpriv --reuid="$user" --regid="$user" --init-groups --)

  # The user's access: search on every folder above, read (or write) on the path itself.
  user_can() { "${as_user[@]}" test "$@"; }
  grant() {  # grant <acl permissions> <path>
    setfacl -m "u:$user:$1" "$2" || { echo "cannot give $user access to $2" >&2; exit 1; }
  }
  reach() {
    local up="$1"
    while up="$(dirname "$up")"; [ "$up" != / ]; do
      user_can -x "$up" || grant x "$up"
    done
  }
  local path
  for path in "${user_reads[@]}"; do
    path="$(realpath "$path")"
    reach "$path"
    # A tree made with the usual umask is readable by all once its top is.
    if ! user_can -r "$path" || { [ -d "$path" ] && ! user_can -x "$path"; }; then
      setfacl -R -m "u:$user:rX" "$path" || { echo "cannot give $user access to $path" >&2; exit 1; }
    fi
  done
  for path in "${user_writes[@]}"; do
    mkdir -p "$path"
    path="$(realpath "$path")"
    reach "$path"
    user_can -w "$path" -a -x "$path" || grant rwx "$path"
  done
  # Only the search path's folders that the user can reach (root's own tools, such as
  # a pyenv under /root, would shadow the system's python3 with one it cannot run).
  local user_path="" entry entries
  IFS=: read -ra entries <<<"$PATH"
  for entry in "${entries[@]}"; do
    [ -n "$entry" ] && user_can -d "$entry" -a -x "$entry" && user_path="$user_path${user_path:+:}$entry"
  done
  export PATH="$user_path"
}
