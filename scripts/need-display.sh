# Sourced by the scripts that start the program: need_display NAME ends the script with a
# hint when there is no display to open the window on (NAME: the script, for the hint).
need_display() {
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset). Start the program from a desktop session," >&2
    echo "or under a virtual display: xvfb-run -a bash scripts/$1" >&2
    exit 1
  fi
}
