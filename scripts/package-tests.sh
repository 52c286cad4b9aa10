#!/usr/bin/env bash
# Checks the installation and the Debian package of a finished main build: installs into a
# temporary DESTDIR and checks the files, the desktop entry, the AppStream metainfo and the
# installed programs; builds the .deb as the README does (cpack in the build folder), checks
# that apt would install it, runs lintian on it, unpacks it into a temporary root and runs the
# programs from there. Everything but the .deb happens in a temporary folder.
# Usage: scripts/package-tests.sh BUILDDIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 BUILDDIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset LD_LIBRARY_PATH # the programs must find Qt where the system keeps it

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

# Every file that an installation must have, below the prefix.
files_present() { # root
    local usr=$1/usr missing=0 f
    local want=(
        share/applications/kr7panel.desktop
        share/metainfo/local.kr7panel.kr7panel.metainfo.xml
        share/dbus-1/interfaces/local.kr7panel.kr7panel.xml
        share/icons/hicolor/scalable/apps/kr7panel.svg
        share/doc/kr7panel/README.md share/doc/kr7panel/copyright
        share/doc/kr7panel/changelog.gz
    )
    for size in 16 24 32 48 64 128 256; do
        want+=("share/icons/hicolor/${size}x${size}/apps/kr7panel.png")
    done
    for program in kr7panel kr7sim kr7ctl $(ls "$usr/bin"); do
        want+=("bin/$program" "share/man/man1/$program.1.gz")
    done
    for f in "${want[@]}"; do
        if [ ! -s "$usr/$f" ]; then
            echo "missing: /usr/$f"
            missing=1
        fi
    done
    for size in 16 24 32 48 64 128 256; do
        f=$usr/share/icons/hicolor/${size}x${size}/apps/kr7panel.png
        file -b "$f" | grep -q "PNG image data, $size x $size" || {
            echo "not a $size x $size PNG: $f"
            missing=1
        }
    done
    return $missing
}

runs() { # program, arguments..., expected text
    local out expected=${!#}
    set -- "${@:1:$#-1}"
    out=$("$@" 2>&1) || { echo "$* failed: $out"; return 1; }
    grep -qF -- "$expected" <<<"$out" || { echo "$* printed: $out"; return 1; }
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

echo "-- cmake --install into a temporary DESTDIR"
dest=$work/dest
DESTDIR=$dest cmake --install "$build" --prefix /usr >"$work/install.log"
check "installed files" files_present "$dest"
check "desktop-file-validate" desktop-file-validate "$dest/usr/share/applications/kr7panel.desktop"
check "appstreamcli validate" \
    appstreamcli validate --no-net "$dest/usr/share/metainfo/local.kr7panel.kr7panel.metainfo.xml"
check "installed kr7panel --version" runs "$dest/usr/bin/kr7panel" --version "kr7panel $version"
check "installed kr7ctl --version" runs "$dest/usr/bin/kr7ctl" --version "kr7ctl $version"
# Every installed program is named by the metainfo and by the changelog.
programs_named() { # root
    local program missing=0
    for program in $(ls "$1/usr/bin"); do
        grep -qF "<binary>$program</binary>" \
            "$1/usr/share/metainfo/local.kr7panel.kr7panel.metainfo.xml" ||
            { echo "the metainfo lists no <binary>$program</binary>"; missing=1; }
        zcat "$1/usr/share/doc/kr7panel/changelog.gz" | grep -qw -- "$program" ||
            { echo "the changelog does not name $program"; missing=1; }
    done
    return $missing
}
check "metainfo and changelog name every program" programs_named "$dest"

echo "-- cpack -G DEB, in the build folder"
# The README's command, which leaves the package in the build folder for the README's apt
# command; a package of another version left there would match that command too, so it goes.
rm -f "$build"/kr7panel_*.deb
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || {
    cat "$work/cpack.log"
    exit 1
}
deb=$build/kr7panel_${version}_$(dpkg --print-architecture).deb
check "package built" test -s "$deb"
only_package() { [ "$(echo "$build"/kr7panel_*.deb)" = "$deb" ]; }
check "the README's kr7panel_*.deb names this package alone" only_package
# What the README's "sudo apt install ./…/kr7panel_*.deb" would do, without root: every
# dependency can be had.
check "apt install --simulate" apt-get install --simulate "$deb"
depends() {
    local d
    d=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $d"
    for p in libqt6widgets6 libc6 fonts-ipafont-gothic qt6-translations-l10n qt6-qpa-plugins; do
        grep -qE "(^|, )$p( |,|$)" <<<"$d" || return 1
    done
}
check "dependencies" depends
lintian --display-info --fail-on error "$deb" >"$work/lintian.log" 2>&1 && lintian_status=0 ||
    lintian_status=$?
check "lintian: no errors" sh -c "cat '$work/lintian.log'; exit $lintian_status"
# The programs are built with Debian's hardening flags and stripped as Debian strips them, and
# their texts hold no word lintian takes for a misspelling.
no_program_tags() {
    ! grep -E 'hardening-|binary-has-unneeded-section|spelling-error-in-binary' "$work/lintian.log"
}
check "lintian: no hardening or binary tags" no_program_tags
root=$work/root
dpkg-deb -x "$deb" "$root"
check "unpacked kr7panel --version" runs "$root/usr/bin/kr7panel" --version "kr7panel $version"
check "unpacked kr7sim --help" runs "$root/usr/bin/kr7sim" --help "Usage: kr7sim"
check "unpacked kr7ctl --help" runs "$root/usr/bin/kr7ctl" --help "Usage: kr7ctl"
# The command-line tool sends through the simulator that it carries.
check "unpacked kr7ctl --simulate" runs "$root/usr/bin/kr7ctl" --simulate "identify" "KR7usb"
stripped() { file -b "$root/usr/bin/"* | grep -v ", stripped" && return 1 || return 0; }
check "packaged programs are stripped" stripped

echo "packaging: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
