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
# The README's package build ("Installing the Debian package"), here in build/test/main and with
# warnings as errors: the tests run the programs the package holds, and the package check packs
# this build as the README does. The test readme_commands keeps the two in step.
cmake -S . -B "$root/main" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKR7_WERROR=ON >/dev/null
cmake --build "$root/main" -j "$jobs"
ctest --test-dir "$root/main" --output-on-failure -j "$jobs" -E '^ftdi_driver$'

echo "== the kernel's FTDI driver, in a guest Linux under QEMU (at ${SECONDS} s)"
# Without a usable /dev/kvm the guest first boots as under a KVM that cannot run it, so that
# every run shows the fallback to TCG (tests/ftdi/README.md, "The accelerator").
if [ ! -r /dev/kvm ] || [ ! -w /dev/kvm ]; then
  export KR7_FTDI_FAKE_KVM_HANG=1
fi
ctest --test-dir "$root/main" --output-on-failure -V -R '^ftdi_driver$'
unset KR7_FTDI_FAKE_KVM_HANG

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
