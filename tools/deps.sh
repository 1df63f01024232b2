# What building and testing need, in groups (Debian 12); sourced by run.sh,
# test.sh, check-hardening.sh and bench/run.sh. A group is a bash array: add
# a package to the group that needs it, or a group of its own.

# Building and running the program (make: CMake's default generator).
TESMORA_DEPS_BUILD=(cmake make g++ pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev librsvg2-bin)
# The unit tests (GoogleTest) and the end-to-end tests: Xvfb, a window
# manager, X tools, ImageMagick for screenshots, namespaces (iproute2,
# util-linux).
TESMORA_DEPS_TEST=(libgtest-dev python3 xvfb xauth xdotool imagemagick openbox wmctrl x11-utils iproute2 util-linux)
# The hardening checks: clang with its sanitizer and libFuzzer runtimes.
TESMORA_DEPS_HARDENING=(clang libclang-rt-14-dev)

# Installs the given packages that are missing; without arguments, every
# group above.
tesmora_install_deps() {
  local packages=("$@")
  [ ${#packages[@]} -eq 0 ] && packages=("${TESMORA_DEPS_BUILD[@]}" "${TESMORA_DEPS_TEST[@]}"
                                         "${TESMORA_DEPS_HARDENING[@]}")
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}
