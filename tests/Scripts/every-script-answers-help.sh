#!/usr/bin/env bash
# Every program in scripts/ answers --help at once: it ends with 0 within a
# few seconds, prints a usage that names it, and builds, installs and starts
# nothing. The build folders are pointed into a scratch folder that must stay
# empty, and the programs a build or an installation would run are stand-ins
# that note any call.
#   every-script-answers-help.sh <source folder>
set -euo pipefail
source="$1"
source "$(dirname "${BASH_SOURCE[0]}")/../Packaging/scratch-folder.sh"
start_scratch_folder velldesk-script-help

mkdir "$work/bin" "$work/builds"
for tool in cmake ninja ctest cpack sudo apt-get dpkg-buildpackage make c++ g++ clang clang++ Xvfb pulseaudio \
  dbus-run-session; do
  printf '#!/bin/sh\necho "%s $*" >> "%s"\nexit 1\n' "$tool" "$work/called" > "$work/bin/$tool"
  chmod +x "$work/bin/$tool"
done
export PATH="$work/bin:$PATH"
for variable in VELLDESK_BUILD_DIR VELLDESK_PACKAGE_BUILD_DIR VELLDESK_ASAN_BUILD_DIR VELLDESK_FUZZ_BUILD_DIR; do
  export "$variable=$work/builds/$variable"
done

checked=0
for script in "$source"/scripts/*; do
  [[ -f "$script" && -x "$script" ]] || continue
  name="$(basename "$script")"
  [[ "$name" == *.supp ]] && continue
  for option in --help -h; do
    status=0
    timeout 10 "$script" "$option" > "$work/out" 2> "$work/err" || status=$?
    ((status == 0)) || fail "scripts/$name $option ended with $status: $(head -c 400 "$work/err")"
    grep -qi -- "$name" "$work/out" || fail "scripts/$name $option printed no usage naming it: $(head -c 400 "$work/out")"
    (($(wc -l < "$work/out") >= 2)) || fail "scripts/$name $option printed one line only"
    [[ ! -s "$work/called" ]] || fail "scripts/$name $option ran: $(cat "$work/called")"
    [[ -z "$(ls -A "$work/builds")" ]] || fail "scripts/$name $option made $(ls "$work/builds")"
  done
  checked=$((checked + 1))
done
((checked >= 15)) || fail "only $checked programs found in $source/scripts"
echo "every-script-answers-help: $checked programs answer --help and -h"
