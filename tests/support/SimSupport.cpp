/*
 * Starts the main window and processes events until its model is connected; a timeout only warns,
 * and the window is still returned.
 */
#include "tests/support/SimSupport.h"

#include "tests/support/TestSupport.h"
#include "window/MainWindow.h"

Form StartConnectedForm(const QStringList &arguments) {
    Form form = StartForm(arguments);
    MainWindow *f = form.get();
    if (!WaitUntil([f] { return f->Model().Connection() == ConnectionState::Connected; }))
        qWarning("the controller did not identify itself");
    return form;
}
