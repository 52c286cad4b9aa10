#!/usr/bin/env bash
# Usage: check-readme.sh SOURCE_ROOT. The README's package commands ("Installing the Debian
# package") are the ones the project's own run carries out: test.sh's main build configures and
# builds as they do (in its own folder, with warnings as errors added) and
# scripts/package-tests.sh packs that build as they do, where their apt command finds the
# package. Fails, naming both sides, when an edit of one has left the other behind.
set -uo pipefail
cd "$1" || exit 1
status=0
fail() { # WHAT [DETAIL...]: each detail on a line of its own
    echo "FAILED: $1"
    shift
    [ $# = 0 ] || printf '  %s\n' "$@"
    status=1
}

# The lines of the first sh block under the heading "## $1", without comments.
block() {
    awk -v heading="## $1" '
        $0 == heading { under = 1; next }
        under && /^## / { exit }
        under && /^```sh$/ { code = 1; next }
        code && /^```$/ { exit }
        code { sub(/ +#.*/, ""); print }' README.md
}
readme=$(block "Installing the Debian package")
[ -n "$readme" ] || fail "README.md has no sh block under \"## Installing the Debian package\""
line_of() { # PATTERN TEXT: the one line of TEXT that matches PATTERN
    grep -E -- "$1" <<<"$2"
}

# The README builds in build/package; test.sh in "$root/main", with -DKR7_WERROR=ON added.
folder=build/package
configure=$(line_of "^cmake -S \. -B $folder( |$)" "$readme") ||
    fail "README: no configure line \"cmake -S . -B $folder ...\""
test_configure=$(line_of '^cmake -S \. -B "\$root/main" ' "$(cat test.sh)") ||
    fail "test.sh: no main build configure line \"cmake -S . -B \"\$root/main\" ...\""
want="${configure/ -B $folder/ -B \"\$root/main\"} -DKR7_WERROR=ON >/dev/null"
[ "$test_configure" = "$want" ] ||
    fail "test.sh configures the main build otherwise than the README:" "README:  $configure" \
        "test.sh: $test_configure" "wanted:  $want"

build=$(line_of "^cmake --build $folder" "$readme") ||
    fail "README: no build line \"cmake --build $folder\""
test_build=$(line_of '^cmake --build "\$root/main"' "$(cat test.sh)") ||
    fail "test.sh: no main build line \"cmake --build \"\$root/main\"\""
# Only the number of jobs may differ: it changes nothing that is built.
[ "${test_build% -j \"\$jobs\"}" = "${build/$folder/\"\$root/main\"}" ] ||
    fail "test.sh builds otherwise than the README:" "README:  $build" "test.sh: $test_build"
grep -qxF 'scripts/package-tests.sh "$root/main"' test.sh ||
    fail "test.sh does not check the package of its main build"

pack=$(line_of "cpack" "$readme") || fail "README: no cpack line"
[ "$pack" = "(cd $folder && cpack -G DEB)" ] ||
    fail "README packs otherwise than in the build folder with cpack -G DEB: $pack"
grep -qF '(cd "$build" && cpack -G DEB >' scripts/package-tests.sh ||
    fail "scripts/package-tests.sh does not pack as the README does: (cd BUILD && cpack -G DEB)"
install=$(line_of "apt install" "$readme") || fail "README: no apt install line"
[ "$install" = "sudo apt install ./$folder/kr7panel_*.deb" ] ||
    fail "README installs otherwise than the package cpack makes in the build folder: $install"
grep -qF '"$build"/kr7panel_*.deb' scripts/package-tests.sh ||
    fail "scripts/package-tests.sh does not look for the README's kr7panel_*.deb"
line_of '^\./scripts/install-deps\.sh$' "$readme" >/dev/null ||
    fail "README: the package commands do not begin by installing what the build needs"

# The README tells what test.sh adds to its commands.
grep -qF -- '-DKR7_WERROR=ON' README.md ||
    fail "README does not say that test.sh adds -DKR7_WERROR=ON"

[ $status = 0 ] && echo "README package commands: as test.sh and scripts/package-tests.sh run them"
exit $status
