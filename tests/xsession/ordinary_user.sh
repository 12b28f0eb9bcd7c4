# shellcheck shell=bash
# Sourced by the session launchers (run_in_xsession.sh, run_in_sway.sh,
# run_in_mutter.sh) to run a command as a user would. Run as root,
# ordinary_user sets as_user to the command prefix that runs a command as the
# unprivileged user XSESSION_USER (default cinevo-test, created when missing),
# gives that user access to what it reads and writes, and keeps only the
# search path's folders it can reach; as anyone else it leaves as_user empty.
#
#   ordinary_user READS_ARRAY_NAME WRITES_ARRAY_NAME
#   release_grants
#
# READS names what the command reads (the build tree, the sources), WRITES
# folders it writes into (made when missing). A path may lie anywhere: in a
# home folder of mode 700, behind a symbolic link, with spaces in its name.
# Sets user and as_user.
#
# The access is given as ACL entries for that user, and release_grants (the
# launchers' exit trap calls it) takes back those this launcher gave. Launchers
# run side by side and may need the same entry: each entry is counted in a
# ledger by the launchers that hold it (a file each, named by process id) and
# taken back when the last holder lets it go; holders that ended without
# letting go (killed) are dropped from the count.
as_user=()
held_grants=()
grant_ledger="${XSESSION_GRANT_LEDGER:-/tmp/cinevo-test-grants}"

grant_locked() {  # grant_locked <command...>: under the ledger's lock
  mkdir -p "$grant_ledger"
  chmod 700 "$grant_ledger"
  (
    flock 9
    "$@"
  ) 9>"$grant_ledger/lock"
}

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

  local path keys
  for path in "${user_writes[@]}"; do mkdir -p "$path"; done
  keys="$(grant_locked grant_all "${#user_reads[@]}" "${user_reads[@]}" "${user_writes[@]}")" \
    || { echo "cannot give $user access to what it reads and writes" >&2; exit 1; }
  mapfile -t held_grants <<<"$keys"

  # Only the search path's folders that the user can reach (root's own tools, such as
  # a pyenv under /root, would shadow the system's python3 with one it cannot run).
  local user_path="" entry entries
  IFS=: read -ra entries <<<"$PATH"
  for entry in "${entries[@]}"; do
    [ -n "$entry" ] && user_can -d "$entry" -a -x "$entry" && user_path="$user_path${user_path:+:}$entry"
  done
  export PATH="$user_path"
}

user_can() { "${as_user[@]}" test "$@"; }

# grant_all <count of reads> <reads...> <writes...>: under the lock, gives the
# user what it lacks and prints the ledger key of every entry it now holds.
grant_all() {
  local count="$1" path i=0
  shift
  for path in "$@"; do
    if [ "$i" -lt "$count" ]; then
      reach "$path" || return 1
      path="$(realpath "$path")"
      # A tree made with the usual umask is readable by all once its top is.
      if [ -d "$path" ]; then
        hold rX -R "$path" -r "$path" -a -x "$path" || return 1
      else
        hold r "" "$path" -r "$path" || return 1
      fi
    else
      reach "$path" || return 1
      path="$(realpath "$path")"
      hold rwx "" "$path" -w "$path" -a -x "$path" || return 1
    fi
    i=$((i + 1))
  done
}

# reach <path>: search on every folder on the way to the path, both as it is
# written and as its links resolve, from the root down (a folder's own
# permissions only tell once the user can reach it).
reach() {
  local path="$1" up folders=() f
  [[ "$path" = /* ]] || path="$PWD/$path"
  up="$path"
  while up="$(dirname "$up")"; [ "$up" != / ]; do folders=("$up" "${folders[@]}"); done
  for f in "${folders[@]}"; do
    reach_resolved "$(realpath "$f")" || return 1
  done
  reach_resolved "$(dirname "$(realpath "$path")")"
}
reach_resolved() {  # reach_resolved <folder without links>: it and those above
  local up="$1" folders=() f
  while [ "$up" != / ]; do folders=("$up" "${folders[@]}"); up="$(dirname "$up")"; done
  for f in "${folders[@]}"; do hold x "" "$f" -x "$f" || return 1; done
}

# hold <acl permissions> <-R or ""> <path> <test of the need...>: takes a share
# of the ledger's entry for the path when there is one; else, when the user
# fails the test, gives the entry and starts its ledger. Prints the key of an
# entry held.
hold() {
  local perms="$1" recursive="$2" path="$3" key entry holder
  shift 3
  key="$(printf '%s\n%s\n%s\n%s' "$user" "$perms" "$recursive" "$path" | sha256sum | cut -c1-32)"
  entry="$grant_ledger/$key"
  if [ ! -d "$entry" ]; then
    user_can "$@" && return 0
    mkdir "$entry"
    printf '%s\n%s\n%s\n%s\n' "$user" "$perms" "$recursive" "$path" >"$entry/grant"
    # shellcheck disable=SC2086  # recursive is -R or nothing
    setfacl $recursive -m "u:$user:$perms" "$path" || { rm -rf "$entry"; return 1; }
  fi
  mkdir -p "$entry/holders"
  : >"$entry/holders/$$"
  printf '%s\n' "$key"
  # Holders that ended without letting go hold nothing.
  for holder in "$entry"/holders/*; do
    kill -0 "${holder##*/}" 2>/dev/null || rm -f "$holder"
  done
}

# release_grants: lets go of every entry this launcher holds; the last holder
# takes the entry back. Safe to call more than once.
release_grants() {
  [ ${#held_grants[@]} -gt 0 ] || return 0
  grant_locked release_locked "${held_grants[@]}" || echo "could not take back $user's access" >&2
  held_grants=()
}
release_locked() {
  local key entry holder grant_user perms recursive path
  for key in "$@"; do
    [ -n "$key" ] || continue
    entry="$grant_ledger/$key"
    [ -d "$entry" ] || continue
    rm -f "$entry/holders/$$"
    for holder in "$entry"/holders/*; do
      [ -e "$holder" ] || continue
      kill -0 "${holder##*/}" 2>/dev/null || rm -f "$holder"
    done
    compgen -G "$entry/holders/*" >/dev/null && continue
    { read -r grant_user; read -r perms; read -r recursive; IFS= read -r path; } <"$entry/grant"
    if [ -e "$path" ]; then
      # shellcheck disable=SC2086  # recursive is -R or nothing
      setfacl $recursive -x "u:$grant_user" "$path" || true
      drop_bare_masks "$path"
    fi
    rm -rf "$entry"
  done
}

# drop_bare_masks <path>: the mask that an entry's removal leaves behind goes
# too, from every file under the path whose ACL has nothing else beyond its
# mode, so that each is as it was before any grant.
drop_bare_masks() {
  local file="" named=0 line
  while IFS= read -r line; do
    case "$line" in
      "# file: "*) file="${line#"# file: "}"; named=0 ;;
      user:?*:* | group:?*:* | default:*) named=1 ;;
      "") [ -z "$file" ] || [ "$named" = 1 ] || setfacl -b -- "$file" || true; file="" ;;
    esac
  done < <(getfacl -R -s -p -- "$1" 2>/dev/null; echo)
}
