#!/usr/bin/env bash
# Starts the game: in a window when there is a display, else the headless demo of the first level.
set -euo pipefail
bin=$1; shift
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found: running headless (use a desktop session for the window)."
  exec "$bin" --headless --seconds 20 --log-time "$@"
fi
exec "$bin" "$@"
