#!/usr/bin/env bash
# Installs the dependencies, builds and runs the whole test suite.
#   scripts/run-tests.sh           plain build in build/
#   scripts/run-tests.sh asan      AddressSanitizer + UndefinedBehaviorSanitizer in build-asan/
#   scripts/run-tests.sh tsan      ThreadSanitizer in build-tsan/ (threaded tests only)
set -euo pipefail
cd "$(dirname "$0")/.."

flavour="${1:-plain}"
bash scripts/install-deps.sh

case "$flavour" in
    plain) dir=build;      args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo); label=() ;;
    asan)  dir=build-asan; args=(-DCMAKE_BUILD_TYPE=Debug -DRUVO_SANITIZE=address); label=() ;;
    tsan)  dir=build-tsan; args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUVO_SANITIZE=thread); label=(-L threads) ;;
    *) echo "unknown flavour: $flavour" >&2; exit 2 ;;
esac

cmake -S . -B "$dir" -G Ninja "${args[@]}"
cmake --build "$dir" --parallel "$(nproc)"
ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" --timeout 600 "${label[@]}"
