#!/usr/bin/env bash
# Installs every Debian 12 package needed to build, run and test Vaporvale.
# Runs as root, or as a user with sudo. Does nothing when all are installed.
set -euo pipefail

packages=(
  build-essential cmake pkg-config          # compiler and build system
  freeglut3-dev libglew-dev                 # window, context and GL entry points
  libgl1-mesa-dev libglu1-mesa-dev          # OpenGL and GLU headers
  libgl1-mesa-dri                           # Mesa's software rasterizer (llvmpipe)
  libgtest-dev libgmock-dev libbenchmark-dev
  libx11-dev libxtst-dev libxres-dev        # X11 test driver: windows, key events, owners
  xvfb xauth                                # virtual X server for headless runs and tests
  imagemagick                               # converts screenshots to PNG
  glslang-tools                             # reference GLSL validator for the shader tests
  clang-14 libclang-rt-14-dev               # fuzz targets (libFuzzer)
  valgrind libc6-dbg                        # memcheck run; the loader's symbols for its suppressions
)

missing=()
for package in "${packages[@]}"; do
  if [[ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" != "install ok installed" ]]; then
    missing+=("$package")
  fi
done
if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

as_root=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null; then
    echo "install-deps: missing packages (${missing[*]}); run as root or install sudo" >&2
    exit 1
  fi
  as_root=(sudo)
fi

echo "install-deps: installing ${missing[*]}"
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y --no-install-recommends "${missing[@]}"
