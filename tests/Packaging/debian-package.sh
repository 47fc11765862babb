#!/usr/bin/env bash
# Makes the Debian package from the build tree's install rules with cpack (as
# scripts/package does from a tree of the same flags), unpacks it into a
# scratch root and checks what it holds: the files, its dependencies, the
# manual page, the copyright and changelog, the desktop entry and the
# AppStream file (validated offline, the release dated by the changelog).
# lintian, pedantic, finds no error or warning in it, nor the build's missing
# hardening. An installation into a prefix works from what scripts/run
# builds, and one that lacks a file installs nothing.
#   debian-package.sh <build folder>
set -euo pipefail
build="$1"

source "$(dirname "${BASH_SOURCE[0]}")/scratch-folder.sh"
start_scratch_folder velldesk-package-test
for tool in cpack dpkg-deb dpkg-parsechangelog lintian desktop-file-validate appstreamcli ninja; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup test installs it)"
done

# --- The package
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 || fail "cpack failed"
shopt -s nullglob
debs=("$work"/cpack/velldesk_*.deb)
((${#debs[@]} == 1)) || fail "cpack made ${#debs[@]} packages"
deb="${debs[0]}"
version="$(dpkg-deb -f "$deb" Version)"

# Each package is named once among the dependencies (alternatives apart).
twice="$(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed 's/(.*//; s/^ *//; s/ *$//' | sort | uniq -d)"
[[ -z "$twice" ]] || fail "Depends names more than once: $twice"

root="$work/root"
dpkg-deb -x "$deb" "$root"
share="$root/usr/share"
for path in bin/velldesk share/applications/app.velldesk.VellDesk.desktop share/metainfo/app.velldesk.VellDesk.metainfo.xml \
  share/icons/hicolor/scalable/apps/velldesk.svg share/icons/hicolor/16x16/apps/velldesk.png \
  share/icons/hicolor/512x512/apps/velldesk.png share/man/man1/velldesk.1.gz \
  share/doc/velldesk/copyright share/doc/velldesk/changelog.gz; do
  [[ -s "$root/usr/$path" ]] || fail "not in the package: /usr/$path"
done
[[ -x "$root/usr/bin/velldesk" ]] || fail "the packaged velldesk is not executable"
[[ -x "$root/usr/libexec/velldesk/velldesk-app" ]] || fail "the packaged application the velldesk command runs is not executable"
# The session bus's service: named as the desktop entry, starting the packaged executable.
service="$share/dbus-1/services/app.velldesk.VellDesk.service"
grep -qx 'Name=app.velldesk.VellDesk' "$service" && grep -qx 'Exec=/usr/bin/velldesk' "$service" \
  || fail "the session bus service is not app.velldesk.VellDesk starting /usr/bin/velldesk: $(cat "$service")"
grep -qx 'DBusActivatable=true' "$share/applications/app.velldesk.VellDesk.desktop" \
  || fail "the desktop entry is not DBusActivatable"

head -n 1 "$share/doc/velldesk/copyright" \
  | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  || fail "the copyright file is not machine-readable"
zcat "$share/doc/velldesk/changelog.gz" >"$work/changelog"
[[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" == "$version" ]] \
  || fail "the changelog's newest entry is not version $version"
released="$(date -u -d "$(dpkg-parsechangelog -l "$work/changelog" -S Date)" +%F)"
metainfo="$share/metainfo/app.velldesk.VellDesk.metainfo.xml"
grep -q "<release version=\"$version\" date=\"$released\"/>" "$metainfo" \
  || fail "the AppStream release is not $version of $released: $(grep '<release ' "$metainfo")"
zcat "$share/man/man1/velldesk.1.gz" | grep -q '^\.B VELL_API_BASE_URL$' \
  || fail "the manual page does not describe VELL_API_BASE_URL"

desktop-file-validate "$share/applications/app.velldesk.VellDesk.desktop" || fail "the desktop entry does not validate"
appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 \
  || fail "the AppStream file does not validate"

# Errors and warnings fail; so do the informational tags of a build without
# Debian's hardening or of a binary stripped short of Debian's way.
status=0
lintian --pedantic --display-info --tag-display-limit 0 --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 \
  || status=$?
if ((status != 0 && status != 2)); then
  fail "lintian did not run (status $status)"
fi
if ((status == 2)) \
  || grep -Eq ': (hardening-no-[a-z-]+|binary-has-unneeded-section|extended-description-is-probably-too-short)( |$)' \
    "$work/lintian.log"; then
  fail "lintian: $(grep -E '^[EWI]: ' "$work/lintian.log")"
fi

# --- An installation into a prefix, from what scripts/run builds
# Every file the install copies out of the build tree is made on the way to
# the targets scripts/run builds (files made by the configuration apart).
ninja -C "$build" -t graph velldesk >"$work/graph.dot"
while IFS= read -r file; do
  [[ -n "$file" ]] || continue
  [[ "$file" == "$build"/* ]] || continue
  relative="${file#"$build"/}"
  if ninja -C "$build" -t query "$relative" 2>/dev/null | grep -q '^  input: '; then
    grep -qF "label=\"$relative\"" "$work/graph.dot" \
      || fail "the install copies $relative, which building velldesk (as scripts/run does) does not make"
  fi
done <"$build/packaging/installed-files.txt"

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || fail "cmake --install into a prefix failed"
for path in bin/velldesk share/applications/app.velldesk.VellDesk.desktop share/icons/hicolor/16x16/apps/velldesk.png \
  share/man/man1/velldesk.1.gz share/doc/velldesk/copyright; do
  [[ -s "$prefix/$path" ]] || fail "not installed into the prefix: $path"
done

# A tree that lacks one of the files installs nothing at all.
sed "s|$build/packaging/installed-files.txt|$work/installed-files.txt|" "$build/packaging/cmake_install.cmake" \
  >"$work/cmake_install.cmake"
cp "$build/packaging/installed-files.txt" "$work/installed-files.txt"
echo "$build/packaging/icons/16x16/absent.png" >>"$work/installed-files.txt"
if cmake -DCMAKE_INSTALL_PREFIX="$work/partial" -P "$work/cmake_install.cmake" >"$work/partial.log" 2>&1; then
  fail "an installation that lacks a file succeeded"
fi
grep -q 'absent.png' "$work/partial.log" || fail "the refused installation does not name the missing file"
[[ ! -e "$work/partial" ]] || fail "a refused installation left files: $(find "$work/partial" -type f | head -n 3)"
echo "ok: $(basename "$deb") passes lintian; installs whole or not at all"
