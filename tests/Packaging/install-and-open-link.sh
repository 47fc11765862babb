#!/usr/bin/env bash
# Installs the build into a temporary folder (DESTDIR, prefix /usr), checks
# that the installed desktop entry and AppStream file validate, that the
# freedesktop MIME lookup names the installed entry for velldesk: links, that
# a link handed over the session bus (Open of org.freedesktop.Application, as
# desktops do with a DBusActivatable entry) starts the installed executable
# through its service file and signs in, with the token in no command line,
# and that xdg-open of a sign-in link starts the installed executable, which
# hands the link to the running instance, which signs in with it at the
# development service.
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
for path in bin/velldesk share/applications/app.velldesk.VellDesk.desktop share/metainfo/app.velldesk.VellDesk.metainfo.xml \
  share/icons/hicolor/scalable/apps/velldesk.svg share/icons/hicolor/16x16/apps/velldesk.png \
  share/icons/hicolor/48x48/apps/velldesk.png share/icons/hicolor/256x256/apps/velldesk.png \
  share/icons/hicolor/512x512/apps/velldesk.png; do
  [[ -s "$root/usr/$path" ]] || fail "not installed: /usr/$path"
done
[[ -x "$root/usr/bin/velldesk" ]] || fail "the installed velldesk is not executable"
# The application the command runs, where the command finds it.
app="$root/usr/libexec/velldesk/velldesk-app"
[[ -x "$app" ]] || fail "the installed application is not executable: /usr/libexec/velldesk/velldesk-app"
# A rendered icon is a PNG of its size.
file "$share/icons/hicolor/48x48/apps/velldesk.png" | grep -q 'PNG image data, 48 x 48' \
  || fail "the 48x48 icon is not a 48x48 PNG: $(file "$share/icons/hicolor/48x48/apps/velldesk.png")"

desktop-file-validate "$share/applications/app.velldesk.VellDesk.desktop" || fail "the desktop entry does not validate"
grep -qx 'MimeType=x-scheme-handler/velldesk;' "$share/applications/app.velldesk.VellDesk.desktop" \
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
[[ "$handler" == app.velldesk.VellDesk.desktop ]] || fail "xdg-mime names '$handler' for x-scheme-handler/velldesk"

# The development service, and a sign-in link it mails (prints) on request.
"$dev_service" --address-file "$work/address" >"$work/dev-service.log" 2>&1 &
pids+=($!)
wait_for 100 test -s "$work/address" || fail "the development service did not start"
address="$(head -n 1 "$work/address")"
requested=0
request_link() { # sets $link: a new sign-in link, asked for a minute ago
  curl -fsS -X POST -H 'Content-Type: application/json' \
    -d '{"email":"someone@example.com","client":"macos"}' "$address/api/auth/magic-link" >/dev/null \
    || fail "the development service refused the link request"
  requested=$((requested + 1))
  wait_for 50 test "$(grep -c 'sign-in link for someone@example.com' "$work/dev-service.log")" -ge "$requested" \
    || fail "no sign-in link was printed"
  link="$(sed -n 's/^.*sign-in link for someone@example.com: //p' "$work/dev-service.log" | tail -n 1)"
  [[ "$link" == velldesk://auth/verify\?token=* ]] || fail "unexpected link '$link'"
  mkdir -m 700 -p "$home/config/VellDesk"
  printf '[General]\npendingMagicLinkRequestedAt=%s\n' "$(($(date +%s) - 60))" >"$home/config/VellDesk/VellDesk.conf"
}
session="$home/data/VellDesk/session.json"
export QT_QPA_PLATFORM=offscreen VELL_API_BASE_URL="$address"

# The session bus road: a session bus of this installation alone, whose
# services are the installed ones, with nothing running. The installed
# service file names /usr/bin/velldesk; this installation's copy of it, in
# the user's folder, which the bus reads first, names the one under $root.
service="$share/dbus-1/services/app.velldesk.VellDesk.service"
grep -qx 'Name=app.velldesk.VellDesk' "$service" && grep -qx 'Exec=/usr/bin/velldesk' "$service" \
  || fail "the installed bus service is not app.velldesk.VellDesk starting /usr/bin/velldesk: $(cat "$service")"
grep -qx 'DBusActivatable=true' "$share/applications/app.velldesk.VellDesk.desktop" \
  || fail "the desktop entry is not DBusActivatable"
mkdir -p "$home/data/dbus-1/services"
sed "s|^Exec=/usr/|Exec=$root/usr/|" "$service" >"$home/data/dbus-1/services/app.velldesk.VellDesk.service"
dbus-daemon --session --nofork --address="unix:path=$work/bus" >"$work/bus.log" 2>&1 &
pids+=($!)
wait_for 100 test -S "$work/bus" || fail "the session bus did not start"
saved_bus="${DBUS_SESSION_BUS_ADDRESS:-}"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
request_link
timeout 60 gdbus call --session --dest app.velldesk.VellDesk --object-path /app/velldesk/VellDesk \
  --method org.freedesktop.Application.Open "['$link']" '{}' >"$work/bus-open.log" 2>&1 \
  || fail "Open over the session bus failed: $(cat "$work/bus-open.log")"
owner="$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.GetConnectionUnixProcessID app.velldesk.VellDesk | tr -dc '0-9 ' | awk '{print $NF}')"
[[ -n "$owner" ]] || fail "nobody owns app.velldesk.VellDesk after the Open"
pids+=("$owner")
[[ "$(readlink "/proc/$owner/exe")" == "$app" ]] || fail "the bus started $(readlink "/proc/$owner/exe")"
wait_for 150 test -s "$session" || fail "the instance the bus started did not sign in with the link"
! tr '\0' ' ' <"/proc/$owner/cmdline" | grep -q 'token' || fail "the token is in the command line: $(tr '\0' ' ' <"/proc/$owner/cmdline")"
! grep -q "${link#*token=}" "$home"/*.log "$work/bus.log" 2>/dev/null || fail "the token is in a log"
echo "ok: Open over the session bus started the installed velldesk, which signed in ($(stat -c %a "$session") $session)"
kill -TERM "$owner"
wait_for 100 bash -c "! kill -0 $owner 2>/dev/null" || fail "the instance the bus started did not end on TERM"
rm -f "$session"
if [[ -n "$saved_bus" ]]; then export DBUS_SESSION_BUS_ADDRESS="$saved_bus"; else unset DBUS_SESSION_BUS_ADDRESS; fi

# The command-line road: the running instance, the installed executable,
# which asked for the link a minute ago.
request_link
velldesk >"$work/first.log" 2>&1 &
first=$!
pids+=("$first")
wait_for 150 test -S "$work/runtime/VellDesk/instance.sock" || fail "the installed velldesk did not start listening"
[[ "$(readlink "/proc/$first/exe")" == "$app" ]] || fail "the running instance is not the installed one"
[[ ! -e "$session" ]] || fail "signed in before the link was opened"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  # xdg-open hands a URL to its scheme's handler only on a display.
  echo "skipped: xdg-open needs DISPLAY (run under scripts/with-test-services)"
  exit 77
fi
# The link as a browser or a mail client opens it. The second launch hands it
# over and ends; the first verifies it and keeps the session.
timeout 30 xdg-open "$link" >"$work/xdg-open.log" 2>&1 \
  || fail "xdg-open failed (status $?)"
wait_for 150 test -s "$session" || fail "the running instance did not sign in with the opened link"
kill -0 "$first" 2>/dev/null || fail "the running instance ended"
! grep -q "${link#*token=}" "$work/first.log" "$work/xdg-open.log" || fail "the token is in a log"
echo "ok: xdg-open handed the link to the installed velldesk; signed in ($(stat -c %a "$session") $session)"

kill -TERM "$first"
wait "$first" || fail "the running instance ended with status $? on TERM"
kept=()
for pid in "${pids[@]}"; do [[ "$pid" == "$first" ]] || kept+=("$pid"); done
pids=("${kept[@]}")
[[ ! -e "$work/runtime/VellDesk/instance.sock" ]] || fail "the instance left its socket behind"
