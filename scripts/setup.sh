#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages Verdano needs to build, test and
# run, when any is missing.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev libgl-dev libqt6svg6
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-liberation python3 time
    xvfb xauth xdotool x11-utils imagemagick openbox wmctrl libxcb-xtest0-dev
    help2man desktop-file-utils dpkg-dev file
    libsqlite3-dev sqlite3 libtomlplusplus-dev libcli11-dev ffmpeg
    slurm-wlm munge
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
