#!/bin/sh
# Usage: needs-no-gui.sh PROGRAM. Passes when the program needs QtCore and neither QtGui nor
# QtWidgets, as ldd lists what it would load.
libraries=$(ldd "$1") || exit 1
echo "$libraries"
echo "$libraries" | grep -q 'libQt6Core\.so' || { echo "FAILED: no QtCore"; exit 1; }
if echo "$libraries" | grep -E 'libQt6(Gui|Widgets)\.so'; then
    echo "FAILED: a GUI library is needed"
    exit 1
fi
echo "ok: QtCore only"
