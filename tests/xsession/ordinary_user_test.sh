#!/usr/bin/env bash
# The session launcher's ordinary user reaches a tree wherever it lies, and
# the access it was given is taken back at the end, but never from under a
# launcher that still runs. Needs root (the ordinary user is made and switched
# to only then): anyone else skips (77).
#
# The tree lies as a root user's clone does: in a folder of mode 700 (as
# /root is), its name with spaces, read through a symbolic link; the command
# writes into a folder of its own there.
set -euo pipefail
[ "$(id -u)" = 0 ] || { echo "SKIP: needs root"; exit 77; }
here="$(cd "$(dirname "$0")" && pwd)"
user="${XSESSION_USER:-cinevo-test}"
top="$(mktemp -d /tmp/cv_ordinary_user.XXXXXX)"       # mode 700, as /root
talk="$(mktemp -d /tmp/cv_ordinary_user_talk.XXXXXX)" # where the two sides meet
trap 'rm -rf "$top" "$talk"' EXIT
chmod 755 "$talk"
home="$top/home of root"
mkdir -p "$home/the tree/sub"
chmod 700 "$home"
echo "what the tree holds" >"$home/the tree/sub/file"
ln -s "$home/the tree" "$top/linked tree"
out="$home/out dir"
export XSESSION_GRANT_LEDGER="$top/ledger"

fail() { echo "FAIL: $*" >&2; exit 1; }
launch() {  # launch <command...>: as the launcher runs a test's command
  "$here/run_in_xsession.sh" --no-wm --user-reads "$top/linked tree" --user-writes "$out" -- "$@"
}
as_user() { setpriv --reuid="$user" --regid="$user" --init-groups -- "$@"; }
acl_entries() {  # files under the folder with an ACL beyond their mode
  getfacl -R -s -p "$top" 2>/dev/null | grep -c "^# file: " || true
}

# 1. Reads through the link, writes its own folder; all taken back after.
seen="$(launch sh -c 'id -un; cat "$1/sub/file"; touch "$2/made"' _ "$top/linked tree" "$out")" \
  || fail "the command could not reach the tree: $seen"
[ "$seen" = "$user"$'\n'"what the tree holds" ] || fail "the command saw: $seen"
[ "$(stat -c %U "$out/made")" = "$user" ] || fail "the command's file is not the user's"
[ "$(acl_entries)" = 0 ] || fail "access left behind: $(getfacl -R -s -p "$top" 2>/dev/null)"
if as_user test -r "$home/the tree/sub/file"; then fail "the user still reads the tree"; fi

# 2. Two launchers side by side: the first to end takes nothing from the
# other. The first's command reads, says so, waits for the second to have
# come and gone, and reads again.
mkfifo -m 666 "$talk/read" "$talk/again"
launch sh -c 'cat "$1/sub/file" >/dev/null && echo >"$2/read" && read -r _ <"$2/again" && cat "$1/sub/file"' \
  _ "$top/linked tree" "$talk" >"$talk/first.out" 2>&1 &
first=$!
read -r _ <"$talk/read"
launch cat "$top/linked tree/sub/file" >/dev/null || fail "the second launcher's command could not read"
echo >"$talk/again"
wait "$first" || fail "the first launcher lost its access when the second ended: $(cat "$talk/first.out")"
[ "$(cat "$talk/first.out")" = "what the tree holds" ] || fail "the first saw: $(cat "$talk/first.out")"
[ "$(acl_entries)" = 0 ] || fail "access left behind after both"

# 3. A launcher killed without its own end leaves a share that the next
# launcher's end takes back.
mkfifo -m 666 "$talk/started"
"$here/run_in_xsession.sh" --no-wm --user-reads "$top/linked tree" --user-writes "$out" -- \
  sh -c 'echo "$XSESSION_DIR" >"$1/started"; exec sleep 300' _ "$talk" &
killed=$!
read -r killed_dir <"$talk/started"
children="$(pgrep -P "$killed" | tr '\n' ' ')"
kill -KILL "$killed"
wait "$killed" 2>/dev/null || true
# shellcheck disable=SC2086  # a list of process ids
kill $children 2>/dev/null || true
rm -rf "$killed_dir"
launch true
[ "$(acl_entries)" = 0 ] || fail "a killed launcher's access was never taken back"
echo "the tree was reached, written, and every grant taken back"
