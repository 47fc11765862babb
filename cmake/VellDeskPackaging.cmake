# The Debian package (cpack -G DEB, or scripts/package), made from the
# install rules. Its dependencies on shared libraries are read from the
# executable by dpkg-shlibdeps. The plugins Qt loads at run time come with the
# libraries it links (the SVG icon engine with libqt6svg6, the TLS backends
# with libqt6network6); those of the features below are recommended.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velldesk)
set(CPACK_PACKAGE_VENDOR "VellDesk")
set(CPACK_PACKAGE_CONTACT "VellDesk <support@velldesk.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Record, transcribe and keep what was said")
# The long description as the control file carries it: lines of at most 80
# characters, paragraphs apart (CPack writes a blank line as " .").
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "VellDesk records meetings, calls and spoken notes from the microphone, the"
  "system's audio output or both, and shows the transcript live while you talk."
  "Every recording keeps a local backup until it has reached your library."
  ""
  "Hold the dictation key to type with your voice in any X application. The"
  "library, the inbox and the assistant let you search, summarise and act on"
  "everything you have recorded."
  ""
  "VellDesk is the desktop client of the VellDesk service, which transcribes and"
  "keeps the recordings: it needs an account there.")
set(CPACK_PACKAGE_HOMEPAGE_URL "${VELLDESK_WEBSITE_URL}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries opened at run time on first use are not seen by
# dpkg-shlibdeps, so they are named here: FFmpeg, of the major versions the
# build was made against, when audio is first encoded or decoded; soxr when
# it is first resampled (libsoxr.so.0); libatspi (libatspi.so.0) when the
# accessibility bus is first used (GIO and GObject, opened with it, come with
# libglib2.0-0, which the executable links, so dpkg-shlibdeps names it);
# libdbus (libdbus-1.so.3) when the desktop agent first reads a window on that
# bus; libqrencode (libqrencode.so.4) when a QR code is first drawn; libpulse
# (libpulse.so.0) when the sound server is first connected to.
set(velldesk_dlopen_packages)
foreach(module IN ITEMS libavcodec libavformat libavutil libswresample)
  string(REGEX MATCH "^[0-9]+" major "${FFMPEG_${module}_VERSION}")
  list(APPEND velldesk_dlopen_packages "${module}${major}")
endforeach()
list(APPEND velldesk_dlopen_packages libsoxr0 libatspi2.0-0 libdbus-1-3 libqrencode4 libpulse0)
# Qt's own Russian texts (its standard dialogs and menus) are loaded from Qt's
# translations folder, which no library names either.
list(APPEND velldesk_dlopen_packages qt6-translations-l10n)
list(JOIN velldesk_dlopen_packages ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# Read-aloud speaks through speech-dispatcher; dictation reads the focused
# field over the accessibility bus; capture needs a PulseAudio-compatible
# sound server; the dictation languages' own names are drawn in the Noto
# faces of their scripts (Devanagari; Lohit's where Noto is not wanted).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "qt6-speech-speechd-plugin, speech-dispatcher, speech-dispatcher-espeak-ng, at-spi2-core, pulseaudio | pipewire-pulse, fonts-noto-core | fonts-lohit-deva")
include(CPack)
