#!/usr/bin/env bash
# make soak, in two parts, each in a private X session with a panel:
#  1. SOAK_PLAYBACKS (100) playbacks of the real viewer from one host JVM, a
#     download between each two, ending by STOP_KEY, a lost heartbeat,
#     SIGTERM and SIGKILL in turn; the host's descriptors, threads and
#     memory must stay flat (tests/soak/soak_playbacks.py);
#  2. the viewer playing for SOAK_MINUTES (30) with a command every 100 ms
#     and the host beating; memory and CPU sampled each minute
#     (tests/soak/soak.py).
# 0 leaves a part out. Uses the plain build in BUILD_DIR (build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
# The JDK that JAVA_HOME names, else the one the build found.
java="${JAVA_HOME:+$JAVA_HOME/bin/java}"
[ -n "$java" ] || java="$(sed -n 's/^Java_JAVA_EXECUTABLE:FILEPATH=//p' "$build/CMakeCache.txt" 2>/dev/null)"
for needed in "$build/viewer/CinevoViewer" "$build/java/cinevo-host.jar" "$build/tests/e2e/cinevo-e2e-host.jar" "${java:-java}"; do
  [ -e "$needed" ] || { echo "missing $needed: build first (make build)" >&2; exit 1; }
done
common=(--java "$java" --classpath "$build/java/cinevo-host.jar:$build/tests/e2e/cinevo-e2e-host.jar"
        --libdir "$build/bridge" --viewer "$build/viewer/CinevoViewer")
status=0
if [ "${SOAK_PLAYBACKS:-100}" != 0 ]; then
  "$root/tests/xsession/run_in_xsession.sh" --panel --size 1280x720 -- \
    python3 "$root/tests/soak/soak_playbacks.py" "${common[@]}" --playbacks "${SOAK_PLAYBACKS:-100}" || status=1
fi
if [ "${SOAK_MINUTES:-30}" != 0 ]; then
  "$root/tests/xsession/run_in_xsession.sh" --panel --size 1280x720 -- \
    python3 "$root/tests/soak/soak.py" "${common[@]}" --minutes "${SOAK_MINUTES:-30}" || status=1
fi
exit $status
