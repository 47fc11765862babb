#!/usr/bin/env bash
# Installs the build into a temporary folder (DESTDIR, prefix /usr), checks
# that the installed desktop entry and AppStream file validate, that the
# freedesktop MIME lookup names the installed entry for velldesk: links, and
# that xdg-open of a sign-in link starts the installed executable, which hands
# the link to the running instance, which signs in with it at the development
# service.
#   install-and-open-link.sh <build folder> <velldesk-dev-service>
set -euo pipefail
build="$1"
dev_service="$2"

source "$(dirname "${BASH_SOURCE[0]}")/scratch-folder.sh"
start_scratch_folder velldesk-install-test
wait_for() { # <tenths of a second> <command...>
  local tries="$1"; shift
  for ((i = 0; i < tries; i++)); do "$@" && return 0; sleep 0.1; done
  return 1
}

root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >"$work/install.log"
share="$root/usr/share"
for path in bin/velldesk share/applications/velldesk.desktop share/metainfo/app.velldesk.VellDesk.metainfo.xml \
  share/icons/hicolor/scalable/apps/velldesk.svg share/icons/hicolor/16x16/apps/velldesk.png \
  share/icons/hicolor/48x48/apps/velldesk.png share/icons/hicolor/256x256/apps/velldesk.png \
  share/icons/hicolor/512x512/apps/velldesk.png; do
  [[ -s "$root/usr/$path" ]] || fail "not installed: /usr/$path"
done
[[ -x "$root/usr/bin/velldesk" ]] || fail "the installed velldesk is not executable"
# A rendered icon is a PNG of its size.
file "$share/icons/hicolor/48x48/apps/velldesk.png" | grep -q 'PNG image data, 48 x 48' \
  || fail "the 48x48 icon is not a 48x48 PNG: $(file "$share/icons/hicolor/48x48/apps/velldesk.png")"

desktop-file-validate "$share/applications/velldesk.desktop" || fail "the desktop entry does not validate"
grep -qx 'MimeType=x-scheme-handler/velldesk;' "$share/applications/velldesk.desktop" \
  || fail "the desktop entry does not declare the velldesk: scheme"
appstreamcli validate --no-net "$share/metainfo/app.velldesk.VellDesk.metainfo.xml" >"$work/appstream.log" 2>&1 \
  || fail "the AppStream file does not validate: $(cat "$work/appstream.log")"

# A desktop of the installation alone: nothing of the user's or the system's
# applications, no desktop environment to ask, the installed bin first on PATH.
# update-desktop-database is what the package's trigger runs on installation.
update-desktop-database "$share/applications"
home="$work/home"
mkdir -m 700 -p "$home" "$home/data" "$home/config" "$home/cache" "$work/runtime" "$work/config-dirs"
unset XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID \
  MATE_DESKTOP_SESSION_ID BROWSER VELL_ENABLE_UI_TEST_MODE
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
export XDG_DATA_DIRS="$share" XDG_CONFIG_DIRS="$work/config-dirs" XDG_RUNTIME_DIR="$work/runtime"
export PATH="$root/usr/bin:$PATH"
[[ "$(command -v velldesk)" == "$root/usr/bin/velldesk" ]] || fail "velldesk on PATH is $(command -v velldesk)"

handler="$(xdg-mime query default x-scheme-handler/velldesk)"
[[ "$handler" == velldesk.desktop ]] || fail "xdg-mime names '$handler' for x-scheme-handler/velldesk"

# The development service, and a sign-in link it mails (prints) on request.
"$dev_service" --address-file "$work/address" >"$work/dev-service.log" 2>&1 &
pids+=($!)
wait_for 100 test -s "$work/address" || fail "the development service did not start"
address="$(head -n 1 "$work/address")"
curl -fsS -X POST -H 'Content-Type: application/json' \
  -d '{"email":"someone@example.com","client":"macos"}' "$address/api/auth/magic-link" >/dev/null \
  || fail "the development service refused the link request"
wait_for 50 grep -q 'sign-in link for someone@example.com' "$work/dev-service.log" || fail "no sign-in link was printed"
link="$(sed -n 's/^.*sign-in link for someone@example.com: //p' "$work/dev-service.log" | head -n 1)"
[[ "$link" == velldesk://auth/verify\?token=* ]] || fail "unexpected link '$link'"

# The running instance: the installed executable, which asked for that link a
# minute ago.
mkdir -m 700 -p "$home/config/VellDesk"
printf '[General]\npendingMagicLinkRequestedAt=%s\n' "$(($(date +%s) - 60))" >"$home/config/VellDesk/VellDesk.conf"
QT_QPA_PLATFORM=offscreen VELL_API_BASE_URL="$address" velldesk >"$work/first.log" 2>&1 &
first=$!
pids+=("$first")
wait_for 150 test -S "$work/runtime/VellDesk/instance.sock" || fail "the installed velldesk did not start listening"
[[ "$(readlink "/proc/$first/exe")" == "$root/usr/bin/velldesk" ]] || fail "the running instance is not the installed one"
session="$home/data/VellDesk/session.json"
[[ ! -e "$session" ]] || fail "signed in before the link was opened"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  # xdg-open hands a URL to its scheme's handler only on a display.
  echo "skipped: xdg-open needs DISPLAY (run under scripts/with-test-services)"
  exit 77
fi
# The link as a browser or a mail client opens it. The second launch hands it
# over and ends; the first verifies it and keeps the session.
QT_QPA_PLATFORM=offscreen VELL_API_BASE_URL="$address" timeout 30 xdg-open "$link" >"$work/xdg-open.log" 2>&1 \
  || fail "xdg-open failed (status $?)"
wait_for 150 test -s "$session" || fail "the running instance did not sign in with the opened link"
kill -0 "$first" 2>/dev/null || fail "the running instance ended"
echo "ok: xdg-open handed the link to the installed velldesk; signed in ($(stat -c %a "$session") $session)"

kill -TERM "$first"
wait "$first" || fail "the running instance ended with status $? on TERM"
pids=("${pids[@]:0:1}")
[[ ! -e "$work/runtime/VellDesk/instance.sock" ]] || fail "the instance left its socket behind"
