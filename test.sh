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

echo "== main build (at ${SECONDS} s)"
# Line tables only (-g1): backtraces keep their file and line, and the build on two cores
# stays well inside the time the whole run is given.
cmake -S . -B "$root/main" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
cmake --build "$root/main" -j "$jobs"
ctest --test-dir "$root/main" --output-on-failure -j "$jobs" -E '^ftdi_driver$'

echo "== the kernel's FTDI driver, in a guest Linux under QEMU (at ${SECONDS} s)"
ctest --test-dir "$root/main" --output-on-failure -V -R '^ftdi_driver$'

echo "== installation and package (at ${SECONDS} s)"
scripts/package-tests.sh "$root/main"

echo "== build files: Unix Makefiles, no rsvg-convert (at ${SECONDS} s)"
scripts/build-files-tests.sh "$root"

if [ -f scripts/sanitizer-tests.sh ]; then
  echo "== sanitizer builds (at ${SECONDS} s)"
  scripts/sanitizer-tests.sh "$root"
fi
if [ -d fuzz ]; then
  echo "== fuzzing (at ${SECONDS} s)"
  scripts/fuzz.sh "$root"
fi
echo "All tests passed in ${SECONDS} s."
