#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
bin=${VIRURAZ_BUILD_DIR:-build}/bin
if [[ -x $bin/viruraz ]]; then
    if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
        echo "No display here: start the window under a virtual one with 'xvfb-run -a $bin/viruraz'." >&2
        exit 1
    fi
    exec "$bin/viruraz" "$@"
fi
exec "$bin/viruraz-batch" "$@"
