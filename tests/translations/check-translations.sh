#!/bin/sh
# Usage: check-translations.sh LUPDATE TS_FILE SOURCE_LIST [LUPDATE_OPTION...]
# Runs lupdate over the sources named in SOURCE_LIST (one a line) into a copy of TS_FILE, and
# fails, naming them, when a source text has no finished translation (a new text, or one marked
# unfinished), when the file holds a text the sources no longer have, or when a translation holds
# Japanese (kana, kanji, full-width forms). The file itself is left as it is.
set -eu
lupdate=$1 ts=$2 list=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$ts" "$work/check.ts"
# shellcheck disable=SC2046 # one source a line, no blanks in the paths
if ! "$lupdate" "$@" $(cat "$list") -ts "$work/check.ts" >"$work/lupdate.log" 2>&1; then
    cat "$work/lupdate.log"
    echo "FAILED: lupdate did not run"
    exit 1
fi
# Anything but its report of the texts found says where lupdate could not read a text (a class
# it does not know as a context, a tr() it cannot take).
if grep -v "^Updating '\|^    Found [0-9]* source text" "$work/lupdate.log"; then
    echo "FAILED: lupdate warns about the sources (above)"
    exit 1
fi
status=0
export LC_ALL=C.UTF-8
if grep -B3 'type="unfinished"' "$work/check.ts"; then
    echo "FAILED: source texts without a finished English translation (above); run the build"
    echo "target update_translations and translate them in $ts"
    status=1
fi
if grep -B3 'type="vanished"\|type="obsolete"' "$work/check.ts"; then
    echo "FAILED: translations of texts the sources no longer have (above); run the build"
    echo "target update_translations, which marks them, and remove them from $ts"
    status=1
fi
if perl -CSD -0ne '$f = 0; while (/<translation[^>]*>(.*?)<\/translation>/sg) {
        my $t = $1; if ($t =~ /[\x{3000}-\x{30FF}\x{3400}-\x{4DBF}\x{4E00}-\x{9FFF}\x{FF00}-\x{FFEF}]/) {
            print "$t\n"; $f = 1 } } exit !$f' "$work/check.ts"; then
    echo "FAILED: English translations holding Japanese (above)"
    status=1
fi
if ! cmp -s "$ts" "$work/check.ts"; then
    diff "$ts" "$work/check.ts" || true
    echo "FAILED: $ts is not as lupdate writes it from the sources (above); run the build target"
    echo "update_translations"
    status=1
fi
count=$(grep -c '<source>' "$work/check.ts" || true)
[ $status -eq 0 ] && echo "ok: $count source texts, each with a finished English translation"
exit $status
