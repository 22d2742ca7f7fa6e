#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, only those
# that are missing. Runs apt-get update once, and only when something is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev
  qt6-base-dev fonts-liberation
  libbluray-bin
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  wine wine64
  qt6-base-dev-tools xvfb xauth xdotool zip unzip xz-utils
  clang libclang-rt-dev
  xfsprogs strace
  dpkg-dev file lintian desktop-file-utils appstream man-db
  libudfread-dev udftools udfclient p7zip-full
  msitools wixl diffoscope-minimal
  jq shellcheck
  python3-pyatspi gir1.2-atspi-2.0 dbus-x11 at-spi2-core
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  case "$(dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null)" in
    *"install ok installed"*) ;;
    *) missing+=("$p") ;;
  esac
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
