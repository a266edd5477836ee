#!/usr/bin/env bash
# Runs a command with an X display: the caller's, or a private Xvfb started for the run.
set -euo pipefail
if [[ -n "${DISPLAY:-}" ]]; then
  exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x2048x24" "$@"
