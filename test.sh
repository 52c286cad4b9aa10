#!/usr/bin/env bash
# Builds kr7panel from scratch in its own build folder and runs every test: the main build,
# the programs against the kernel's FTDI driver in a guest Linux under QEMU, the installation
# and Debian package, sanitizer builds of the link and the simulator, and the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
root=build/test
rm -rf "$root"

echo "== main build"
cmake -S . -B "$root/main" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/main" -j "$jobs"
ctest --test-dir "$root/main" --output-on-failure -j "$jobs" -E '^ftdi_driver$'

echo "== the kernel's FTDI driver, in a guest Linux under QEMU"
ctest --test-dir "$root/main" --output-on-failure -V -R '^ftdi_driver$'

echo "== installation and package"
scripts/package-tests.sh "$root/main"

echo "== build files: Unix Makefiles, no rsvg-convert"
scripts/build-files-tests.sh "$root"

if [ -f scripts/sanitizer-tests.sh ]; then
  echo "== sanitizer builds"
  scripts/sanitizer-tests.sh "$root"
fi
if [ -d fuzz ]; then
  echo "== fuzzing"
  scripts/fuzz.sh "$root"
fi
echo "All tests passed."
