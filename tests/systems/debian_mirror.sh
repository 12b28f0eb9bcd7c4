#!/usr/bin/env bash
# Prints the Debian mirrors that this machine's apt already uses, as apt
# itself reads its sources (one-line or deb822, any file):
#
#   main <uri>        the archive (Origin and Label "Debian")
#   security <uri>    the security archive (Label "Debian-Security"), when used
#
# Fails when apt uses no Debian archive. apt tells the archives apart by
# their Release files; on a machine whose lists were never fetched it fetches
# them once.
set -euo pipefail

targets() {
  apt-get indextargets --format '$(TARGET_OF) $(ORIGIN) $(LABEL) $(REPO_URI)' 'Identifier: Packages'
}
pick() {  # pick <label> : the first archive of that label
  awk -v label="$1" '$1 == "deb" && $2 == "Debian" && $3 == label { print $4; exit }'
}

listed="$(targets)"
if [ -z "$(pick Debian <<<"$listed")" ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq >&2
  listed="$(targets)"
fi
main="$(pick Debian <<<"$listed")"
security="$(pick Debian-Security <<<"$listed")"
[ -n "$main" ] || { echo "apt uses no Debian archive here (apt-get indextargets)" >&2; exit 1; }
echo "main ${main%/}"
[ -z "$security" ] || echo "security ${security%/}"
