#!/usr/bin/env bash
# make demo: a real playback of a generated clip, driven by the demo host (a
# stand-in for the media-center host) through the real library and the real
# viewer program. Runs on the current X display when there is one, else on a
# private Xvfb with openbox and a tint2 panel. Prints the screenshots' paths,
# then the viewer's and the library's logs.
#
#   scripts/demo.sh [--remote] [other demo host options]
#
# --remote makes the terminal the remote control (arrows skip +-30 s, space
# play/pause, + - volume, i info, n/p next/previous, s stop).
# The clip (build/demo/clip.mp4) is made once and kept; the data directory
# build/demo/data keeps the resume positions (CinevoWiz.bin), so a second run
# resumes where the first stopped.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${CV_BUILD_DIR:-$root/build}"
# The JDK that JAVA_HOME names, else the one the build found.
java="${JAVA_HOME:+$JAVA_HOME/bin/java}"
[ -n "$java" ] || java="$(sed -n 's/^Java_JAVA_EXECUTABLE:FILEPATH=//p' "$build/CMakeCache.txt" 2>/dev/null)"
demo="$build/demo"
clip="$demo/clip.mp4"
data="$demo/data"
shots="$demo/screenshots"
viewer="$build/viewer/CinevoViewer"
library_dir="$build/bridge"
classpath="$build/java/cinevo-host.jar:$build/java/cinevo-demo.jar"
started=$SECONDS

for f in "$viewer" "$library_dir/libCinevoViewerJNI.so" "$build/java/cinevo-host.jar" \
         "$build/java/cinevo-demo.jar" "${java:-java}"; do
  [ -e "$f" ] || { echo "demo: $f is missing (run 'make build' first)" >&2; exit 1; }
done

remote=0
for a in "$@"; do [ "$a" = --remote ] && remote=1; done

# A 60 s test picture with a running clock and a beeping tone, made once.
if [ ! -s "$clip" ]; then
  echo "demo: making the clip $clip (once, about 10 s)"
  mkdir -p "$demo"
  font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
  ffmpeg -hide_banner -loglevel error -nostdin -y \
    -f lavfi -i "testsrc2=size=1280x720:rate=30:duration=60" \
    -f lavfi -i "sine=frequency=440:beep_factor=4:sample_rate=48000:duration=60" \
    -vf "drawtext=fontfile=$font:text='%{pts\:hms}':fontsize=64:fontcolor=white:box=1:boxcolor=black@0.6:x=(w-tw)/2:y=h-th-40" \
    -c:v libx264 -preset veryfast -crf 26 -pix_fmt yuv420p -c:a aac -b:a 128k -shortest \
    -movflags +faststart "$clip.part.mp4"
  mv "$clip.part.mp4" "$clip"
fi

mkdir -p "$data"
rm -rf "$shots"
host=("$java" -Djava.library.path="$library_dir" -cp "$classpath"
      org.pelk.tolvik.sage.cinevo.demo.DemoHost
      --clip "$clip" --data "$data" --viewer "$viewer" --length 60)
[ "$remote" = 1 ] || host+=(--screenshots "$shots")
host+=("$@")

# The host runs in the data directory: the library writes its log
# "CinevoViewerJNI.txt" and the download's temporary file into the current one.
cd "$data"
set +e
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "demo: on the X display $DISPLAY"
  "${host[@]}"
else
  echo "demo: no usable X display${DISPLAY:+ ($DISPLAY)}: a private Xvfb with openbox and a tint2 panel"
  [ "$remote" = 1 ] && echo "demo: --remote works there too, but nobody sees the picture"
  "$root/tests/xsession/run_in_xsession.sh" --panel -- "${host[@]}"
fi
status=$?
set -e

for log in "$data/CinevoViewer.txt" "$data/CinevoViewerJNI.txt"; do
  echo
  echo "==== $log"
  if [ -f "$log" ]; then cat "$log"; else echo "(none)"; fi
done
# What Qt and the player printed is mostly noise (no sound card, no GPU);
# show it only when something went wrong.
if [ -s "$data/CinevoViewer.out" ] && { [ "$status" != 0 ] || ! grep -q "bPlayerActive = TRUE" "$data/CinevoViewer.txt" 2>/dev/null; }; then
  echo
  echo "==== what the viewer printed ($data/CinevoViewer.out), last lines"
  tail -n 15 "$data/CinevoViewer.out"
fi
echo
echo "demo: finished in $((SECONDS - started)) s with status $status"
exit $status
