#!/usr/bin/env bash
# The tree on Debian 13 ("trixie"), as a new user there would take it: a
# fresh Debian 13 system is made with mmdebstrap from the Debian mirror this
# machine's apt already uses, the files git knows are copied into it, and
# inside it run, each in turn:
#
#   make build           (make deps installs everything first, as on a new machine)
#   make test-main       (the plain tests)
#   make test-desktops
#   make test-package    (the .deb built there, installed, used, removed)
#
# Each step runs through enter_system.sh, in namespaces of its own: its
# mounts and processes end with it, whichever way it ends. The folder
# DEBIAN13_DIR (default build-debian13/) holds the system (root/, unpacked
# afresh on each run and left for a look afterwards) and what is worth
# keeping between runs (cache/: the system as make deps left it, up to a week
# old, and the downloaded packages); without it everything is made and
# fetched again. Needs root (or sudo) and the mirror over the network.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ "$(id -u)" -ne 0 ]; then exec sudo --preserve-env=JOBS,DEBIAN13_DIR "$0" "$@"; fi
tree="$PWD"
here="$tree/tests/debian13"
suite=trixie
work="$(realpath -m "${DEBIAN13_DIR:-$tree/build-debian13}")"
root="$work/root"
cache="$work/cache"
jobs="${JOBS:-$(nproc)}"

# --- At every way out: nothing of the system left mounted or running ---------
leftovers() {  # the mount points and processes still inside the root
  awk -v root="$root" '$5 == root || index($5, root "/") == 1 { print "mount " $5 }' /proc/self/mountinfo
  local link pid
  for link in /proc/[0-9]*/root; do
    pid="${link#/proc/}" pid="${pid%/root}"
    case "$(readlink "$link" 2>/dev/null)" in "$root" | "$root"/*) echo "process $pid" ;; esac
  done
}
finish() {
  local status=$? what kind item
  what="$(leftovers)"
  if [ -n "$what" ]; then
    echo "debian13: left behind, now undone: $(echo "$what" | tr '\n' ' ')" >&2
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
for signal in INT TERM HUP; do trap "echo 'debian13: ended by SIG$signal' >&2; exit 130" "$signal"; done

timings=()
step() {  # step <name> <command...> : runs it, notes how long it took
  local started=$SECONDS
  echo "=== debian13: $1"
  "${@:2}"
  timings+=("$(printf '%-22s %4d s' "$1" $((SECONDS - started)))")
  # A step leaves nothing mounted or running behind.
  [ -z "$(leftovers)" ] || { echo "debian13: $1 left something behind" >&2; exit 1; }
}
inside() {  # inside [--private-network] <command...> : in the system, in the copy of the tree
  local network=()
  [ "$1" != --private-network ] || { network=("$1"); shift; }
  "$here/enter_system.sh" --bind "$cache/apt:/var/cache/apt/archives" "${network[@]}" "$root" -- \
    /bin/sh -c 'cd /src && exec "$@"' sh "$@"
}

# --- The system, from the mirror apt uses here ------------------------------
# A system with what make deps installs is kept (up to a week, and only for
# the same mirror, options and scripts/deps.sh); otherwise one is made afresh
# and make deps runs in it as on a new machine.
fresh=0
make_system() {
  local main="" security="" kind uri
  while read -r kind uri; do
    case "$kind" in main) main="$uri" ;; security) security="$uri" ;; esac
  done < <("$here/debian_mirror.sh")
  local sources=("deb $main $suite main" "deb $main $suite-updates main")
  [ -z "$security" ] || sources+=("deb $security $suite-security main")
  # make and git as a new user has them; the rest comes from make deps.
  local options=(--variant=minbase --include=make,git,ca-certificates
                 --dpkgopt=force-unsafe-io --aptopt='Acquire::Languages "none"')
  local key
  key="$(cat <(printf '%s\n' "$suite" "${sources[@]}" "${options[@]}") scripts/deps.sh |
         sha256sum | cut -c1-16)"
  kept="$cache/$suite-$key.tar"
  [ -z "$(leftovers)" ] || { echo "$root is still in use" >&2; exit 1; }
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
  tar -C "$root" --exclude=./src -cf "$kept.part" . && mv "$kept.part" "$kept"
}

# --- The tree: what git knows of it, as make package takes it ---------------
copy_tree() {
  mkdir -p "$root/src"
  git ls-files -z --cached --others --exclude-standard |
    tar --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -xf - -C "$root/src"
  # The copy is a repository of its own: the Makefile and make package ask git.
  inside sh -c 'git init -q && git add -A'
}

mkdir -p "$cache/apt"
step "system" make_system
step "copy of the tree" copy_tree
if [ "$fresh" = 1 ]; then
  step "make deps" inside make deps
  step "keeping the system" keep_system
fi
# Only make deps and apt in make test-package need the mirror; the rest runs
# with a network of its own, where the X displays and test servers are the
# system's alone.
step "make build" inside --private-network make build JOBS="$jobs"
step "make test-main" inside --private-network make test-main JOBS="$jobs"
step "make test-desktops" inside --private-network make test-desktops JOBS="$jobs"
step "make test-package" inside make test-package JOBS="$jobs"

echo "=== debian13: all passed"
printf '    %s\n' "${timings[@]}"
