#!/usr/bin/env bash
# Installs the Debian packages the project needs and those named as arguments, skipping those
# already present.
set -euo pipefail

# Qt Charts' CMake package needs Qt OpenGL's, which Debian's qt6-charts-dev does not pull in.
packages=(cmake ninja-build g++ qt6-base-dev qt6-charts-dev libqt6opengl6-dev libgtest-dev
          fonts-ipafont-gothic nlohmann-json3-dev libsystemd-dev libcpp-httplib-dev
          libmosquitto-dev)
# systemd-analyze checks the station service's unit (scripts/check-package.sh).
command -v systemd-analyze >/dev/null || packages+=(systemd)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
