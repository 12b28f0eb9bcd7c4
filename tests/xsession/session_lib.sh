# Sourced by the session launchers (run_in_xsession.sh, run_in_sway.sh):
# every process a launcher adds to pids is ended, last first, when it exits,
# and its folder goes with it when it made one (cleanup_dir=1).
pids=()
finish() {
  local status=$?
  for ((i=${#pids[@]}-1; i>=0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  [ "$cleanup_dir" = 1 ] && rm -rf "$dir"
  exit $status
}
trap finish EXIT
trap 'exit 130' INT TERM

wait_for() {  # wait_for <seconds> <command...>
  local limit=$(( $1 * 10 )); shift
  for ((i=0; i<limit; i++)); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}
