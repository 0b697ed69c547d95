# shellcheck shell=bash
# Sourced by every script in tools/: works from the repository root (`root`),
# installs the packages the project needs, configures and builds through the
# CMake presets (CMakePresets.json) and starts a private Xvfb for machines
# without an X display.

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root" || exit 1
# cmake --build runs one job at a time unless told otherwise.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

# Installs every Debian 12 package needed to build, run and test Vaporvale
# that is missing, through sudo when not run as root.
install_packages() {
  local packages=(
    build-essential cmake pkg-config          # compiler and build system
    freeglut3-dev libglew-dev                 # window, context and GL entry points
    libgl1-mesa-dev libglu1-mesa-dev          # OpenGL and GLU headers
    libgl1-mesa-dri                           # Mesa's software rasterizer (llvmpipe)
    libgtest-dev libgmock-dev libbenchmark-dev
    libx11-dev libxtst-dev libxres-dev        # X11 driver: windows, key events, owners
    xvfb xauth                                # virtual X server for headless runs and tests
    imagemagick                               # converts screenshots to PNG
    glslang-tools                             # reference GLSL validator for the shader tests
    clang-14 libclang-rt-14-dev               # fuzz targets (libFuzzer)
    valgrind libc6-dbg                        # memcheck run; the loader's symbols for its suppressions
  )
  local missing=() package
  for package in "${packages[@]}"; do
    if [[ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" != "install ok installed" ]]; then
      missing+=("$package")
    fi
  done
  [[ ${#missing[@]} -gt 0 ]] || return 0

  local as_root=()
  if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null; then
      echo "install: missing packages (${missing[*]}); run as root or install sudo" >&2
      return 1
    fi
    as_root=(sudo)
  fi
  echo "install: installing ${missing[*]}"
  "${as_root[@]}" apt-get update
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}"
}

# build_preset PRESET [TARGET...]: configures and builds one preset, by default the
# targets the preset names.
build_preset() {
  local preset="$1"
  shift
  local targets=()
  [[ $# -eq 0 ]] || targets=(--target "$@")
  cmake --preset "$preset" && cmake --build --preset "$preset" "${targets[@]}"
}

# A private Xvfb. start_xvfb sets XVFB_DISPLAY (":N") once the server accepts
# clients; stop_xvfb ends it. Its 2560x1440 screen holds the program's
# 1920x1080 window and the larger sizes the window tests resize it to.
XVFB_PID=""
# shellcheck disable=SC2034  # read by the scripts that source this file
XVFB_DISPLAY=""

start_xvfb() {
  local number_file log
  number_file="$(mktemp)"
  log="$(mktemp)"
  # -displayfd picks a free display number and writes it once the server is
  # ready. GLX is on by default; Mesa renders with llvmpipe.
  Xvfb -displayfd 3 -screen 0 2560x1440x24 -nolisten tcp -noreset 3>"$number_file" >"$log" 2>&1 &
  XVFB_PID=$!
  local tries=0
  while [[ "$(wc -l <"$number_file")" -eq 0 ]]; do
    if ! kill -0 "$XVFB_PID" 2>/dev/null || ((++tries > 600)); then
      echo "Xvfb did not start:" >&2
      cat "$log" >&2
      stop_xvfb
      rm -f "$number_file" "$log"
      return 1
    fi
    sleep 0.05
  done
  # shellcheck disable=SC2034
  XVFB_DISPLAY=":$(head -n 1 "$number_file")"
  rm -f "$number_file" "$log"
}

stop_xvfb() {
  if [[ -n "$XVFB_PID" ]]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
  fi
}

# Without an X display: starts a private Xvfb, points DISPLAY at it and stops
# it when the script exits. $1 names the script in the message. A script with
# an EXIT trap of its own sets that trap afterwards and calls stop_xvfb there.
use_xvfb_without_display() {
  [[ -z "${DISPLAY:-}" ]] || return 0
  trap stop_xvfb EXIT
  trap 'exit 130' INT TERM
  start_xvfb
  export DISPLAY="$XVFB_DISPLAY"
  echo "$1: running in Xvfb on $DISPLAY"
}
