# Sourced by scripts/test and scripts/sanitize: what each failed test said,
# gathered after a ctest run and printed again at the very end, where a log
# cut down to its last lines still shows why.
#   failed_tests_gather <build folder> <what ran> <digest file>
#   failed_tests_print <digest file>

failed_tests_gather() {
  local build="$1" what="$2" digest="$3" name output
  local temporary="$build/Testing/Temporary"
  [[ -f "$temporary/LastTestsFailed.log" ]] || return 0
  while IFS= read -r name; do
    printf '== %s, %s\n' "$name" "$what"
    output="$(awk -v name="$name" '
      $0 ~ /^[0-9]+\/[0-9]+ Test: / { mine = (substr($0, index($0, "Test: ") + 6) == name); next }
      mine && /^Output:$/ { inside = 1; getline; next }
      mine && /^<end of output>$/ { inside = 0; mine = 0; next }
      inside { print }' "$temporary/LastTest.log")"
    # Its failures with the lines that explain them, the sanitizers' reports,
    # then what the test prints to tell a failure's cause ("[ what ] ..."),
    # each cut short.
    grep -E -A3 '(Failure|FAILED|[Ee]rror|Sanitizer)' <<<"$output" | grep -v '^--$' | head -n 40 || true
    grep -E '^\[ [a-z ]+ \]' <<<"$output" | head -n 40 || true
  done < <(cut -d: -f2- "$temporary/LastTestsFailed.log") >>"$digest"
}

failed_tests_print() {
  local digest="$1"
  [[ -s "$digest" ]] || return 0
  echo "what the failed tests said:" >&2
  cat "$digest" >&2
}
