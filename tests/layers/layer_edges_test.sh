#!/bin/sh
# The layers' edges as the build sees them: each include below is compiled
# with one layer's include directory only. Allowed ones must compile, the
# forbidden ones (a higher layer, a testing/ folder) must fail to.
# Usage: layer_edges_test.sh CXX LAYERS_DIR
set -u
cxx=$1
layers=$2
failures=0

probe() {  # probe expect layer header...
  expect=$1 layer=$2
  shift 2
  if printf '#include "%s"\n' "$@" |
    "$cxx" -std=c++20 -fsyntax-only -x c++ -I"$layers/$layer" - >/dev/null 2>&1; then
    got=compiles
  else
    got=fails
  fi
  [ "$got" = "$expect" ] && return
  if [ $# -gt 1 ]; then  # several together: name the one that fails
    for one in "$@"; do probe "$expect" "$layer" "$one"; done
    return
  fi
  echo "FAIL: $1 from $layer $got (expected: $expect)"
  failures=$((failures + 1))
}

# The lowest two: `channel/` sees `platform/`, never the other way. Every
# header of each compiles with its own layer's directory alone, so a header
# that reaches across a forbidden edge fails here.
for folder in platform channel; do
  set --
  for header in "$layers/$folder/$folder/"*.h; do set -- "$@" "$folder/${header##*/}"; done
  probe compiles "$folder" "$@"
done
probe compiles channel platform/shared_memory.h
probe fails platform channel/command_block_format.h
probe fails platform bridge/start_pos_record.h
probe fails platform platform/testing/mem_env.h
probe fails channel bridge/start_pos_record.h
probe fails channel viewer/core/player.h
probe fails channel platform/testing/mem_env.h

probe compiles viewer_core viewer/core/player.h
probe fails viewer_core viewer/core/testing/fake_player.h
probe fails viewer_core viewer/app/viewer_args.h
probe fails viewer_core bridge/start_pos_record.h
probe compiles viewer_app viewer/app/viewer_args.h
probe compiles viewer_app viewer/core/osd_layout.h
probe fails viewer_app viewer/core/testing/viewer_harness.h
probe fails viewer_app viewer/player/testing/qt_event_wait.h
probe fails viewer_player viewer/app/viewer_args.h
probe compiles bridge bridge/start_pos_record.h
probe fails bridge viewer/core/player.h
probe fails bridge platform/testing/fake_http_client.h
probe fails bridge bridge/testing/start_pos_test_support.h

[ "$failures" -eq 0 ] && echo "all edges hold"
exit "$failures"
