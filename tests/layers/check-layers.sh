#!/bin/sh
# Usage: check-layers.sh SOURCE_ROOT. The folders depend one way: window/ on panel/ on the
# session, values and rules on link/. Fails, naming the lines, when a file outside window/ (and
# the window's tests and benchmarks) includes a Qt Widgets or Qt GUI header or a window header,
# when a domain folder includes the panel model, or when the model, the window or a folder
# below them includes the session bus service (bus/ builds on the model, beside the window), or
# when anything but the program itself includes app/.
cd "$1" || exit 1
status=0
widgets='#include <Q(Widget|Application|MainWindow|Dialog|LineEdit|Label|PushButton|RadioButton|ComboBox|GroupBox|Action|Menu|MessageBox|FileDialog|Painter|Color|Font|Pixmap|Image|Gui|Palette)\b|#include <Qt(Widgets|Gui)/'
domain="link sim timing protocol settings platform journal panel bus cli"
found=$(grep -rnE "$widgets|#include \"window/" $domain app/*.h 2>/dev/null)
if [ -n "$found" ]; then
    echo "FAILED: widget or window headers outside window/:"
    echo "$found"
    status=1
fi
found=$(grep -rn '#include "panel/' link sim timing protocol settings platform journal 2>/dev/null)
if [ -n "$found" ]; then
    echo "FAILED: a domain folder includes the panel model:"
    echo "$found"
    status=1
fi
found=$(grep -rn '#include "bus/' link sim timing protocol settings platform journal panel window 2>/dev/null)
if [ -n "$found" ]; then
    echo "FAILED: the model or a folder below it includes the session bus service:"
    echo "$found"
    status=1
fi
found=$(grep -rn '#include "app/' link sim timing protocol settings platform journal panel bus window cli 2>/dev/null)
if [ -n "$found" ]; then
    echo "FAILED: a folder below the program includes app/ (the program owns the model and puts"
    echo "the window and the bus service beside it; they never reach back):"
    echo "$found"
    status=1
fi
found=$(grep -rln "$widgets|#include \"window/" tests/panel 2>/dev/null)
if [ -n "$found" ]; then
    echo "FAILED: a panel model test uses the window:"
    echo "$found"
    status=1
fi
[ $status -eq 0 ] && echo "ok: the layers depend one way"
exit $status
