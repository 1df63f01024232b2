# Installs what building and testing need, when it is missing (Debian 12).
# Sourced by run.sh and test.sh.
tesmora_install_deps() {
  local packages=(cmake g++ pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev librsvg2-bin libgtest-dev
                  python3 xvfb xauth xdotool imagemagick openbox wmctrl x11-utils iproute2 util-linux
                  clang libclang-rt-14-dev)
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
