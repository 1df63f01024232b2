#!/usr/bin/env bash
# The hardening checks: the unit tests and the real program (GTK backend) built
# with AddressSanitizer and UndefinedBehaviorSanitizer, running the unit tests
# and the end-to-end tests in one CTest run; then each libFuzzer target
# (headless) run for a bounded time (TESMORA_FUZZ_SECONDS, 60 by default), all
# at once. Each kind has its own build folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/tools/deps.sh"
tesmora_install_deps
jobs="$(nproc)"

echo "== Unit and end-to-end tests with AddressSanitizer and UndefinedBehaviorSanitizer"
asan="$root/build-asan"
cmake -S "$root" -B "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESMORA_WERROR=ON -DTESMORA_GTK=ON \
  -DTESMORA_SANITIZE=ON >/dev/null
cmake --build "$asan" -j"$jobs"
ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:check_initialization_order=1:strict_init_order=1}" \
UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}" \
  ctest --test-dir "$asan" --output-on-failure -j"$jobs"

echo "== Fuzz targets"
fuzz="$root/build-fuzz"
targets=(fuzz_properties fuzz_number fuzz_site_name)
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESMORA_WERROR=ON \
  -DTESMORA_GTK=OFF -DBUILD_TESTING=OFF -DTESMORA_FUZZ=ON >/dev/null
cmake --build "$fuzz" -j"$jobs" --target "${targets[@]}"

seconds="${TESMORA_FUZZ_SECONDS:-60}"
pids=()
for target in "${targets[@]}"; do
  # New inputs go to the build folder; the committed seeds are only read.
  mkdir -p "$fuzz/corpus/$target" "$fuzz/artifacts/$target"
  UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}" \
    "$fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=10 -artifact_prefix="$fuzz/artifacts/$target/" \
      "$fuzz/corpus/$target" "$root/fuzz/corpus/$target" >"$fuzz/$target.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  if wait "${pids[$i]}"; then
    echo "${targets[$i]}: $(grep -E '^Done ' "$fuzz/${targets[$i]}.log" | tail -1)"
  else
    failed=1
    echo "${targets[$i]} FAILED; the input that failed is in $fuzz/artifacts/${targets[$i]}/:"
    tail -n 60 "$fuzz/${targets[$i]}.log"
  fi
done
exit "$failed"
