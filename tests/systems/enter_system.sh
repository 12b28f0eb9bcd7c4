#!/usr/bin/env bash
# Runs a command as root inside a Debian system's root folder, in a mount and
# a process namespace of their own:
#
#   enter_system.sh [--bind HOSTDIR:DIR]... [--private-network] ROOT -- command [args...]
#
# The system gets its own /proc (it sees only its own processes), /sys read
# only, its own pseudo-terminals, and empty /dev/shm, /tmp and /run, so its
# shared-memory blocks never meet the machine's. --bind mounts a folder of
# the machine at DIR inside (made when missing). The command runs with a
# clean environment (HOME=/root, the system's PATH, C.UTF-8) and the network
# of the machine, or with --private-network a network of its own that has
# only the loopback: then its X displays and local servers (X servers listen
# on abstract sockets too, which belong to the network) never meet the
# machine's either. Its exit status is the script's.
#
# Every mount exists only in the namespace and every process the command
# starts belongs to it: when the command ends, or this script is ended in any
# way, the kernel ends those processes and takes the mounts away. Nothing
# inside the root is left mounted on the machine.
set -euo pipefail

binds=() network=()
while [ $# -gt 0 ]; do
  case "$1" in
    --bind) binds+=("$2"); shift ;;
    --private-network) network=(--net) ;;
    --) shift; break ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
  shift
done
[ $# -ge 3 ] && [ "$2" = -- ] ||
  { echo "usage: $0 [--bind HOSTDIR:DIR]... [--private-network] ROOT -- command [args...]" >&2; exit 2; }
root="$(realpath "$1")"
shift 2
[ -x "$root/bin/sh" ] || { echo "$root holds no system" >&2; exit 1; }
[ "$(id -u)" = 0 ] || { echo "entering a system needs root" >&2; exit 1; }

if [ "${CV_ENTER_SYSTEM_INSIDE:-}" != 1 ]; then
  # Outside: the namespaces' first process is this script again. unshare
  # kills it when unshare itself ends, and the kernel then ends every other
  # process of the namespace. unshare ends with this script: by the trap at
  # every way out (SIGKILL: unshare ignores SIGINT and SIGTERM while it
  # waits), and by the kernel should this script be killed outright.
  args=()
  for b in "${binds[@]}"; do args+=(--bind "$b"); done
  [ ${#network[@]} -eq 0 ] || args+=(--private-network)
  CV_ENTER_SYSTEM_INSIDE=1 setpriv --pdeathsig KILL -- \
    unshare --mount --pid "${network[@]}" --fork --kill-child --propagation private -- \
    "$0" "${args[@]}" "$root" -- "$@" 0<&0 &
  inside=$!
  trap 'kill -KILL "$inside" 2>/dev/null || true; wait "$inside" 2>/dev/null || true' EXIT
  trap 'exit 130' INT TERM HUP
  status=0
  wait "$inside" || status=$?
  trap - EXIT
  exit "$status"
fi

# Inside: process 1 of the new namespaces, with a private copy of the mounts.
[ ${#network[@]} -eq 0 ] || ip link set lo up
mount -t proc -o nosuid,nodev,noexec proc "$root/proc"
mount --rbind /sys "$root/sys"
mount -o remount,bind,ro "$root/sys"
mkdir -p "$root/dev/pts" "$root/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts "$root/dev/pts"
if [ ! -c "$root/dev/ptmx" ]; then rm -f "$root/dev/ptmx"; ln -s pts/ptmx "$root/dev/ptmx"; fi
mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"
mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/tmp"
mount -t tmpfs -o mode=0755,nosuid,nodev tmpfs "$root/run"
mkdir -p "$root/run/lock" && chmod 1777 "$root/run/lock"
for b in "${binds[@]}"; do
  host="${b%%:*}" inner="${b#*:}"
  mkdir -p "$root$inner"
  mount --bind "$host" "$root$inner"
done
cp -L /etc/resolv.conf "$root/etc/resolv.conf"

# Process 1 stays here and reaps what the command leaves behind.
chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@" 0<&0 &
command=$!
trap 'kill -TERM "$command" 2>/dev/null || true' INT TERM HUP
status=0
wait "$command" || status=$?
exit "$status"
