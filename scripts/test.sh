#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; in build/, or in the folder named by
# VIRURAZ_BUILD_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh -DBUILD_TESTING=ON "$@"
cd "${VIRURAZ_BUILD_DIR:-build}"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
