#!/usr/bin/env bash
# Installs every package the build and the tests need. Idempotent: when all is
# installed it only checks and returns.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config
    nlohmann-json3-dev libnetcdf-dev netcdf-bin
    libgtest-dev libgmock-dev libbenchmark-dev libomp-dev
    qtbase5-dev libglm-dev xvfb xauth libgl1-mesa-dri libglx-mesa0 libx11-dev
    gdal-bin locales
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ "${#missing[@]}" -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
