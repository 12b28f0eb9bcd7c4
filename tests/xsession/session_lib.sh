# shellcheck shell=bash
# Sourced by the session launchers (run_in_xsession.sh, run_in_sway.sh,
# run_in_mutter.sh), before anything they set up: every process a launcher
# adds to pids is ended, last first, when it exits, its folder goes with it
# when it made one (cleanup_dir=1), and the access it gave an ordinary user is
# taken back (ordinary_user.sh).
pids=()
cleanup_dir=0
finish() {
  local status=$?
  for ((i=${#pids[@]}-1; i>=0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  if [ "$cleanup_dir" = 1 ]; then rm -rf "${dir:?}"; fi
  if declare -F release_grants >/dev/null; then release_grants; fi
  exit $status
}
trap finish EXIT
trap 'exit 130' INT TERM

wait_for() {  # wait_for <seconds> <command...>
  local limit=$(( $1 * 10 )); shift
  for ((i=0; i<limit; i++)); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}
