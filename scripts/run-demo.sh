#!/usr/bin/env bash
# Installs the dependencies, builds, and opens the desktop program on the
# bundled demo project (demo/demo.marev). Without a display it runs the demo
# headless instead and says where the results are.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)"

# Runs write into each domain's folder: work on a fresh copy in the build
# folder, so that the checkout keeps only the demo's inputs.
rm -rf build/demo
cp -r demo build/demo
project=build/demo/demo.marev
program=build/Source/DesktopApp/Marevane

run_headless() {
    build/tools/marevane-run/marevane-run "$project"
    echo
    echo "Results: $(pwd)/build/demo/outer/ (outer domain) and $(pwd)/build/demo/coast/ (coastal domain)"
}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): running the demo headless with marevane-run."
    run_headless
    exit 0
fi
if [ ! -x "$program" ]; then
    echo "The desktop program is not built; running the demo headless with marevane-run."
    run_headless
    exit 0
fi
exec "$program" "$project"
