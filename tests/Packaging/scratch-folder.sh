# What the packaging checks share, sourced by each: `fail`, and a private
# scratch folder in $work that goes at the end, with the programs started in
# the background whose ids are in $pids. When a check fails (anything but 0
# or 77, the skip), the end of each log in the folder is shown first.
#   start_scratch_folder <name prefix>

fail() { echo "FAIL: $*" >&2; exit 1; }

pids=()
cleanup() {
  local rc=$?
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if ((rc != 0 && rc != 77)); then
    for log in "$work"/*.log; do
      [[ -f "$log" ]] || continue
      echo "--- $(basename "$log")"
      tail -n 40 "$log"
    done
  fi
  # A document portal the private bus started mounts its file system in the
  # runtime folder and goes with the bus, perhaps a moment after it: that
  # mount is let go of before the folder is removed.
  local mounts
  for _ in $(seq 50); do
    mounts="$(findmnt -rn -o TARGET | grep -F -- "$work/" || true)"
    [[ -n "$mounts" ]] || break
    while read -r target; do
      fusermount3 -u -z "$target" 2>/dev/null || umount -l "$target" 2>/dev/null || true
    done <<<"$mounts"
    sleep 0.1
  done
  rm -rf -- "$work" || echo "warning: $work could not be removed whole" >&2
  exit $rc
}

start_scratch_folder() {
  work="$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")"
  chmod 700 "$work"
  trap cleanup EXIT
}
