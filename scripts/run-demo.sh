#!/usr/bin/env bash
# Installs the dependencies, builds and opens the desktop program on the bundled demo project.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)"
if [ ! -x build/Source/DesktopApp/Marevane ]; then
    echo "The desktop program is not built yet; the engines and their tests are (scripts/run-tests.sh)."
    exit 0
fi
exec build/Source/DesktopApp/Marevane demo/demo.marev
