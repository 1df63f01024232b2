#!/usr/bin/env bash
# Builds Tesmora and starts it for one site: bash tools/run.sh [site]
# (default example.com). The bundle is copied to <site>.app, whose name the
# program takes its site from.
set -euo pipefail
site="${1:-example.com}"
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/tools/deps.sh"
tesmora_install_deps "${TESMORA_DEPS_BUILD[@]}"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target tesmora
apps="$root/build/apps"
rm -rf "$apps/$site.app"
mkdir -p "$apps"
cp -a "$root/build/Tesmora.app" "$apps/$site.app"
exec "$apps/$site.app/Contents/MacOS/tesmora"
