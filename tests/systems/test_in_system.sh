#!/usr/bin/env bash
# The tree in a fresh Debian system of its own, as a new user there would
# take it: the system is made with mmdebstrap from the Debian mirror this
# machine's apt already uses, the files git knows are copied into it, and
# inside it runs, each in turn, make with the system's ARCH:
#
#   make deps            (everything installed as on a new machine)
#   make build
#   make test-package    (the .deb built there, checked, installed, used, removed)
#   make test-main       (the plain tests)
#   make test-desktops   (natively only)
#
#   test_in_system.sh <system> [system|builds|tests]
#
# The systems:
#   debian13         Debian 13 ("trixie") of this machine's architecture
#   arm64-debian12   Debian 12 ("bookworm") with arm64 as a foreign
#   arm64-debian13   architecture, and Debian 13 with it: everything is
#                    cross-built for arm64 (make ... ARCH=arm64) and runs
#                    under qemu-user
#
# Without a phase it does it all. "system" only makes the system and runs
# make deps in it (mostly downloads and unpacking: CI does it while the Debian
# 12 part runs); "builds" then makes the build and the package and checks the
# package, none of which measures time (CI does it while the Debian 12 part
# runs what measures no time either); "tests" runs the plain tests and the
# desktops, after the builds of "builds" or, without them, after its own.
#
# The whole run lives in a mount and a process namespace of its own, and each
# step in the system in namespaces of its own again (enter_system.sh): every
# mount made for the system exists only there, and every process belongs
# there. At every way out (a failed step, a signal, this script killed
# outright) the namespaces end, the kernel ends their processes and takes
# their mounts away; the trap then checks that nothing inside the root is
# mounted or running on the machine, undoes and names what is, and fails.
#
# Each system has its settings in the environment under its prefix, DEBIAN13_
# or ARM64_. The folder <prefix>DIR (default build-<system>/) holds the system
# (root/, unpacked afresh on each run and left for a look afterwards) and what
# is worth keeping between runs (cache/: the system as make deps left it, up
# to a week old, unless <prefix>KEEP=no); without it the system is made
# again. Two caches lie outside the tree, so that another clone's run uses
# them too: the packages that apt downloaded in the system (<prefix>APT_CACHE,
# default /var/cache/cinevo-<system>/apt; make deps still installs each one,
# it only need not fetch it again), and the system's compiler cache (ccache,
# which make deps installs there; <prefix>CCACHE, default
# /var/cache/cinevo-ccache/<system>): the system's own compilers are not the
# machine's, hence a cache of its own. Needs root (or sudo) and the mirror
# over the network.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ "$(id -u)" -ne 0 ]; then
  exec sudo --preserve-env=JOBS,CV_TIMINGS,DEBIAN13_DIR,DEBIAN13_KEEP,DEBIAN13_CCACHE,DEBIAN13_APT_CACHE,ARM64_DIR,ARM64_KEEP,ARM64_CCACHE,ARM64_APT_CACHE \
    "$0" "$@"
fi
tree="$PWD"
here="$tree/tests/systems"
system="${1:-}"
phase="${2:-all}"
native="$(dpkg --print-architecture)"
case "$system" in
  debian13) suite=trixie prefix=DEBIAN13 arch="$native" title="Debian 13" ;;
  arm64-debian12) suite=bookworm prefix=ARM64 arch=arm64 title="arm64 on Debian 12" ;;
  arm64-debian13) suite=trixie prefix=ARM64 arch=arm64 title="arm64 on Debian 13" ;;
  *) system="" ;;
esac
case "$phase" in
  all | system | builds | tests) ;;
  *) system="" ;;
esac
[ -n "$system" ] || { echo "usage: $0 debian13|arm64-debian12|arm64-debian13 [system|builds|tests]" >&2; exit 2; }
setting() {  # setting <name> <default>: the system's <prefix><name>, or the default
  local name="${prefix}_$1"
  echo "${!name:-$2}"
}
work="$(realpath -m "$(setting DIR "$tree/build-$system")")"
root="$work/root"
cache="$work/cache"
ready="$work/system-ready"
built="$work/builds-ready"
ccache_dir="$(realpath -m "$(setting CCACHE "/var/cache/cinevo-ccache/$system")")"
apt_cache="$(realpath -m "$(setting APT_CACHE "/var/cache/cinevo-$system/apt")")"
keep="$(setting KEEP yes)"
jobs="${JOBS:-$(nproc)}"
# What make runs with in the system, and the architectures it holds.
make_args=(JOBS="$jobs")
architectures="$native"
if [ "$arch" != "$native" ]; then
  make_args+=(ARCH="$arch")
  architectures="$native,$arch"
fi

leftovers() {  # the mount points and processes inside the root, as this namespace sees them
  awk -v root="$root" '$5 == root || index($5, root "/") == 1 { print "mount " $5 }' /proc/self/mountinfo
  # (find fails on the processes that end while it looks: that is no error)
  { find /proc/[0-9]*/root -maxdepth 0 \( -lname "$root" -o -lname "$root/*" \) -printf '%h\n' \
      2>/dev/null || true; } | sed 's|^/proc/|process |'
}

# --- Outside: the run in namespaces of its own, and the trap -----------------
if [ "${CV_SYSTEM_INSIDE:-}" != 1 ]; then
  # The namespaces' first process is this script again. unshare kills it
  # when unshare itself ends, and the kernel then ends every other process
  # of the namespaces. unshare ends with this script: by the trap at every
  # way out (SIGKILL: unshare ignores SIGINT and SIGTERM while it waits),
  # and by the kernel should this script be killed outright.
  [ -z "$(leftovers)" ] || { echo "$root is in use by another run" >&2; exit 1; }
  CV_SYSTEM_INSIDE=1 setpriv --pdeathsig KILL -- \
    unshare --mount --pid --fork --kill-child --mount-proc --propagation private -- \
    "$0" "$system" "$phase" &
  run=$!
  finish() {
    local status=$? what kind item
    if [ -n "$run" ]; then
      kill -KILL "$run" 2>/dev/null || true
      wait "$run" 2>/dev/null || true
    fi
    what="$(leftovers)"
    if [ -n "$what" ]; then
      echo "$system: left behind, now undone: $(echo "$what" | tr '\n' ' ')" >&2
      while read -r kind item; do
        [ "$kind" = process ] && kill -KILL "$item" 2>/dev/null || true
      done <<<"$what"
      awk -v root="$root" '$5 == root || index($5, root "/") == 1 { print $5 }' /proc/self/mountinfo |
        sort -r | while read -r mount; do umount -l "$mount" || true; done
      [ "$status" -ne 0 ] || status=1
    fi
    exit "$status"
  }
  trap finish EXIT
  for signal in INT TERM HUP; do
    trap "echo '$system: ended by SIG$signal' >&2; exit 130" "$signal"
  done
  status=0
  wait "$run" || status=$?
  run=""
  exit "$status"
fi

# --- Inside --------------------------------------------------------------------
timings=()
step() {  # step <name> <command...> : runs it, notes how long it took
  local started=$SECONDS
  echo "=== $system: $1"
  "${@:2}"
  timings+=("$(printf '%-22s %4d s' "$1" $((SECONDS - started)))")
  # and in the file CV_TIMINGS names, as scripts/timed.sh does
  [ -z "${CV_TIMINGS:-}" ] ||
    printf '%s: %s\t%d\t0\n' "$title" "$1" $((SECONDS - started)) >>"$CV_TIMINGS"
  # A step leaves nothing mounted or running behind.
  [ -z "$(leftovers)" ] || { echo "$system: $1 left something behind" >&2; exit 1; }
}
# The copy of the tree lies where a root user's clone does: in root's home,
# mode 700, so that the tests' ordinary user has to be given its way in.
tree=/root/cinevo
inside() {  # inside [--private-network] <command...> : in the system, in the copy of the tree
  local network=()
  [ "$1" != --private-network ] || { network=("$1"); shift; }
  "$here/enter_system.sh" --bind "$apt_cache:/var/cache/apt/archives" \
    --bind "$ccache_dir:/var/cache/ccache" "${network[@]}" "$root" -- \
    /usr/bin/env CCACHE_DIR=/var/cache/ccache /bin/sh -c 'cd "$0" && exec "$@"' "$tree" "$@"
}

# The system, from the mirror apt uses here. A system with what make deps
# installs is kept (up to a week, and only for the same mirror, options and
# scripts/deps.sh); otherwise one is made afresh and make deps runs in it as
# on a new machine.
fresh=0
make_system() {
  local main="" security="" kind uri
  while read -r kind uri; do
    case "$kind" in main) main="$uri" ;; security) security="$uri" ;; esac
  done < <("$here/debian_mirror.sh")
  local sources=("deb $main $suite main" "deb $main $suite-updates main")
  [ -z "$security" ] || sources+=("deb $security $suite-security main")
  # make and git as a new user has them; the rest comes from make deps.
  local options=(--variant=minbase --include=make,git,ca-certificates --architectures="$architectures"
                 --dpkgopt=force-unsafe-io --aptopt='Acquire::Languages "none"')
  local key
  key="$(cat <(printf '%s\n' "$suite" "${sources[@]}" "${options[@]}") scripts/deps.sh |
         sha256sum | cut -c1-16)"
  kept="$cache/$suite-$key.tar"
  rm -rf --one-file-system "$root"
  mkdir -p "$root"
  if [ -n "$(find "$kept" -mtime -7 2>/dev/null)" ]; then
    echo "The $suite system kept in $kept"
    tar -C "$root" -xf "$kept"
  else
    echo "Making a $suite system from $main"
    fresh=1
    mmdebstrap --quiet "${options[@]}" "$suite" "$root" "${sources[@]}"
  fi
}
keep_system() {
  rm -f "$cache/$suite"-*.tar
  tar -C "$root" --exclude=".$tree" -cf "$kept.part" . && mv "$kept.part" "$kept"
}

# The tree: what git knows of it, as make package takes it.
copy_tree() {
  rm -rf --one-file-system "${root:?}$tree"
  mkdir -p "$root$tree"
  chmod 700 "$root/root"
  git ls-files -z --cached --others --exclude-standard |
    tar --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -xf - -C "$root$tree"
  # The copy is a repository of its own: the Makefile and make package ask git.
  inside sh -c 'git init -q && git add -A'
}

mkdir -p "$cache" "$apt_cache" "$ccache_dir"
[ -z "$(leftovers)" ] || { echo "$root is still in use" >&2; exit 1; }
if [ "$phase" = all ] || [ "$phase" = system ]; then
  rm -f "$ready" "$built"
  step "system" make_system
  step "copy of the tree" copy_tree
  if [ "$fresh" = 1 ]; then
    step "make deps" inside make deps "${make_args[@]}"
    [ "$keep" = no ] || step "keeping the system" keep_system
  fi
  touch "$ready"
fi
[ "$phase" = system ] || [ -f "$ready" ] ||
  { echo "no $suite system made yet in $root: run $0 system first" >&2; exit 1; }
# Only apt in make test-package needs the mirror; the rest runs with a
# network of its own, where the X displays and test servers are the
# system's alone. "tests" takes what "builds" left, once; without it, it
# copies the tree and builds itself.
builds="$phase"
[ "$phase" != tests ] || [ -f "$built" ] || builds=builds
rm -f "$built"
[ "$builds" != builds ] || step "copy of the tree" copy_tree
if [ "$builds" = all ] || [ "$builds" = builds ]; then
  step "make build" inside --private-network make build "${make_args[@]}"
  step "make test-package" inside make test-package "${make_args[@]}"
fi
[ "$phase" != builds ] || touch "$built"
if [ "$phase" = all ] || [ "$phase" = tests ]; then
  step "make test-main" inside --private-network make test-main "${make_args[@]}"
  [ "$arch" != "$native" ] || step "make test-desktops" inside --private-network make test-desktops "${make_args[@]}"
fi

echo "=== $system: $phase passed"
printf '    %s\n' "${timings[@]}"
