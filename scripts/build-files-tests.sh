#!/usr/bin/env bash
# Checks the build files beyond the main build, cheaply (no program is built): a configure with
# CMake's default generator, Unix Makefiles, that builds the packaging files (manual pages,
# changelog, icon sizes); and a configure without rsvg-convert, which works for the programs
# while the icon sizes, the installation and the package say that they need it.
# Usage: scripts/build-files-tests.sh BUILDROOT   (configures in BUILDROOT/makefiles, .../norsvg)
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 BUILDROOT" >&2; exit 2; }
src=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
root=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
check() { # what, command...
    local what=$1
    shift
    if "$@" >"$work/out" 2>&1; then
        passed=$((passed + 1))
        echo "ok: $what"
    else
        failed=$((failed + 1))
        echo "FAILED: $what"
        sed 's/^/    /' "$work/out"
    fi
}
# Passes when the command fails and its output holds the text.
fails_saying() { # text, command...
    local text=$1
    shift
    if "$@" >"$work/fail" 2>&1; then
        echo "succeeded: $*"
        return 1
    fi
    grep -qF -- "$text" "$work/fail" || { cat "$work/fail"; return 1; }
}

makefiles=$root/makefiles
rm -rf "$makefiles"
check "Unix Makefiles: configure" cmake -S "$src" -B "$makefiles" -G "Unix Makefiles" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
check "Unix Makefiles: packaging files" cmake --build "$makefiles" --target kr7_packaging_files
packaging_files() {
    local f
    for f in man/kr7panel.1.gz man/kr7ctl.1.gz man/kr7sim.1.gz changelog.gz \
        icons/16/kr7panel.png icons/256/kr7panel.png; do
        [ -s "$makefiles/packaging/$f" ] || { echo "missing: $f"; return 1; }
    done
}
check "Unix Makefiles: every packaging file made" packaging_files

# A configured rsvg-convert that is not there stands for one that was never installed. The
# installation and cpack are not to build the programs first here (CPack would build them all
# before its installation step, which is to refuse at once).
norsvg=$root/norsvg
rm -rf "$norsvg"
need=rsvg-convert\ \(Debian\ package\ librsvg2-bin\)
configures_saying() { # text, cmake arguments...
    local text=$1
    shift
    cmake "$@" >"$work/configure" 2>&1 || { cat "$work/configure"; return 1; }
    grep -qF -- "$text" "$work/configure" || { cat "$work/configure"; return 1; }
}
check "without rsvg-convert: configure, saying what needs it" \
    configures_saying "$need" -S "$src" -B "$norsvg" -G "Unix Makefiles" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKR7_RSVG_CONVERT="$work/no/rsvg-convert" \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
check "without rsvg-convert: manual pages and changelog" \
    cmake --build "$norsvg" --target kr7_packaging_files
check "without rsvg-convert: the icon sizes say they need it" \
    fails_saying "$need" cmake --build "$norsvg" --target kr7_icon_sizes
check "without rsvg-convert: the installation says it needs it" \
    fails_saying "$need" cmake --install "$norsvg" --prefix "$work/prefix"
check "without rsvg-convert: nothing installed" test ! -e "$work/prefix"
check "without rsvg-convert: the package says it needs it" \
    fails_saying "$need" sh -c "cd '$norsvg' && cpack -G DEB -B '$work/deb'"

echo "build files: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
