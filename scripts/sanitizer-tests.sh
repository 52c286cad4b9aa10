#!/usr/bin/env bash
# Builds the link, the simulator, the controller session, the panel model and their tests under
# ThreadSanitizer and under AddressSanitizer with UndefinedBehaviorSanitizer, and runs their
# tests. The thread sanitizer's build leaves out the tests of the model's single-threaded rules.
# Usage: scripts/sanitizer-tests.sh BUILDROOT   (builds in BUILDROOT/tsan and BUILDROOT/asan)
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 BUILDROOT" >&2
  exit 2
fi
src="$(cd "$(dirname "$0")/.." && pwd)"
root="$1"
mkdir -p "$root"
root="$(cd "$root" && pwd)"
jobs=$(nproc)
[ "$jobs" -gt 2 ] && jobs=2
export QT_QPA_PLATFORM=offscreen

# ThreadSanitizer needs its fixed memory layout, which a kernel with high address-space
# randomisation (vm.mmap_rnd_bits above 28) breaks ("unexpected memory mapping"): run its
# tests without randomisation where that is allowed.
norandom=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
  norandom=(setarch "$(uname -m)" -R)
fi

build() { # name, flags, extra cmake options, ctest prefix...
  local name=$1 flags=$2 options=$3
  shift 3
  echo "-- $name: $flags $options"
  # shellcheck disable=SC2086 # the options are words
  cmake -S "$src" -B "$root/$name" -G Ninja -DKR7_PARTS=link -DCMAKE_BUILD_TYPE=Debug $options \
    -DKR7_WERROR=ON \
    -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
    -DCMAKE_CXX_FLAGS="$flags -O1 -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
  cmake --build "$root/$name" -j "$jobs"
  "$@" ctest --test-dir "$root/$name" --output-on-failure -j "$jobs"
}

# Qt is not built with ThreadSanitizer, so it cannot see how QtTest's watchdog thread
# synchronises with the main thread (its wait condition, and the watchdog's deletion at the end
# of the run). Only those two are suppressed; the tests' own threads use the standard library.
cat >"$root/tsan.supp" <<'SUPP'
race:QWaitCondition
race:QTest::qRun
SUPP
# die_after_fork=0: a test starts kr7sim with QProcess, whose child execs at once.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 die_after_fork=0 suppressions=$root/tsan.supp" \
  build tsan "-fsanitize=thread" -DKR7_PANEL_RULE_TESTS=OFF "${norandom[@]}"
ASAN_OPTIONS="detect_leaks=1 strict_string_checks=1 detect_stack_use_after_return=1" \
UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1" \
  build asan "-fsanitize=address,undefined -fno-sanitize-recover=undefined" ""
echo "Sanitizer tests passed."
