#!/usr/bin/env bash
# make soak: the viewer playing for SOAK_MINUTES (30) with a command every
# 100 ms and the host beating, in a private X session with a panel; memory
# and CPU sampled each minute (tests/soak/soak.py). Uses the plain build in
# BUILD_DIR (build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
# The JDK that JAVA_HOME names, else the one the build found.
java="${JAVA_HOME:+$JAVA_HOME/bin/java}"
[ -n "$java" ] || java="$(sed -n 's/^Java_JAVA_EXECUTABLE:FILEPATH=//p' "$build/CMakeCache.txt" 2>/dev/null)"
for needed in "$build/viewer/CinevoViewer" "$build/java/cinevo-host.jar" "$build/tests/e2e/cinevo-e2e-host.jar" "${java:-java}"; do
  [ -e "$needed" ] || { echo "missing $needed: build first (make build)" >&2; exit 1; }
done
exec "$root/tests/xsession/run_in_xsession.sh" --panel --size 1280x720 -- \
  python3 "$root/tests/soak/soak.py" --java "$java" \
    --classpath "$build/java/cinevo-host.jar:$build/tests/e2e/cinevo-e2e-host.jar" \
    --libdir "$build/bridge" --viewer "$build/viewer/CinevoViewer" --minutes "${SOAK_MINUTES:-30}"
