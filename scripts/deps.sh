#!/usr/bin/env bash
# Installs from Debian what building, running and testing need, only what is missing.
set -euo pipefail

packages=(
    g++ cmake make pkg-config clang-format clang-tidy clang libclang-rt-14-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    libfmt-dev libcli11-dev nlohmann-json3-dev
    qt6-base-dev qt6-charts-dev qt6-translations-l10n qt6-l10n-tools libgl-dev libxcb1-dev
    fonts-noto-cjk
    xvfb xauth xdotool x11-apps imagemagick python3 python3-vtk9
    pybind11-dev python3-dev python3-numpy python3-matplotlib python3-pytest python3-nbclient
    python3-nbformat python3-ipykernel
    libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ffmpeg
    slurm-wlm munge
    help2man librsvg2-bin dpkg-dev lintian desktop-file-utils man-db
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "Run as root to install: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
