#!/usr/bin/env bash
# Builds Tesmora for release and runs the benchmark against surf and Chromium:
#   bash bench/run.sh [bench.py options]     e.g. --rounds 7 --idle --cycles 1000
# Needs root (the benchmark runs in its own network namespace). Not part of
# the tests or CI: it takes a few minutes and its figures depend on the machine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/tools/deps.sh"
tesmora_install_deps "${TESMORA_DEPS_BUILD[@]}" "${TESMORA_DEPS_TEST[@]}"
missing=()
for p in surf chromium; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
fi
build="$root/build-release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target tesmora >&2
exec python3 "$root/bench/bench.py" --bundle "$build/Tesmora.app" "$@"
