#!/usr/bin/env bash
# Builds Tesmora and runs every test: the unit tests (headless) and the
# end-to-end tests (the real program in Xvfb; they need root for their own
# network namespace).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/tools/deps.sh"
tesmora_install_deps
build="$root/build-test"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESMORA_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
bash "$root/tools/check-hardening.sh"
