#!/usr/bin/env bash
# Installs the Debian packages kr7panel needs to build, run and test, only those missing.
# Works as root or through sudo.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev qt6-qpa-plugins libgl-dev qt6-svg-dev
  fonts-ipafont-gothic fontconfig qt6-translations-l10n
  # the window's English translation: lupdate and lrelease (qt6-l10n-tools) and their CMake
  # package LinguistTools (qt6-tools-dev)
  qt6-l10n-tools qt6-tools-dev
  clang libclang-rt-14-dev
  # the icon's PNG sizes; the installation and package checks
  librsvg2-bin
  dpkg-dev file desktop-file-utils appstream lintian
  # the FTDI driver test (tests/ftdi/): QEMU, and what the guest takes from this machine: udev,
  # an X server for the panel, D-Bus with the accessibility bus to read the panel's status
  qemu-system-x86 udev xvfb dbus at-spi2-core python3 python3-dbus
  # a client as lab scripts write them, following the panel (python3-dbus with the GLib loop)
  python3-gi
  # what the README's examples use beside kr7ctl, which tests/readme runs: busctl, jq
  systemd jq
)
if [ "${KR7_WITH_SCREENSHOT_TOOLS:-0}" = 1 ]; then
  packages+=(xvfb xauth imagemagick xdotool)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "Missing packages (${missing[*]}) and neither root nor sudo is available." >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
