#!/usr/bin/env bash
# The session's display is the one Xvfb reports, however its report comes:
# a stand-in Xvfb writes "13" in two parts, the second well after the
# launcher's read has timed out on the first, as a loaded machine can make
# the real one's single write look.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="$(mktemp -d /tmp/cv_display_number.XXXXXX)"
trap 'rm -rf "$bin"' EXIT
cat >"$bin/Xvfb" <<'FAKE'
#!/usr/bin/env bash
while [ $# -gt 0 ]; do [ "$1" = -displayfd ] && fd="$2"; shift; done
printf 1 >&"$fd"
sleep 0.5
printf '3\n' >&"$fd"
exec sleep 300
FAKE
chmod +x "$bin/Xvfb"
seen="$(PATH="$bin:$PATH" "$here/run_in_xsession.sh" --no-wm -- sh -c 'echo "$DISPLAY"')"
if [ "$seen" != ":13" ]; then
  echo "FAIL: the session's display is \"$seen\", Xvfb reported :13" >&2
  exit 1
fi
echo "the session's display is :13, as reported"
