# Shared by run.sh and test.sh: install the Debian packages the build needs, only when one is missing.
QVX_PACKAGES="g++ cmake ninja-build qt6-base-dev googletest libgtest-dev libgmock-dev libbenchmark-dev libhwy-dev pkg-config fonts-dejavu-core fonts-liberation2"

# The tests also drive the program on a private X server.
QVX_TEST_PACKAGES="xvfb"

# Installs QVX_PACKAGES and any packages given as arguments.
qvx_install_missing() {
  local missing=()
  local pkg
  for pkg in $QVX_PACKAGES "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

qvx_build() {
  local dir="$1"; shift
  cmake -S "$QVX_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
  cmake --build "$dir" --parallel "$(nproc)"
}
