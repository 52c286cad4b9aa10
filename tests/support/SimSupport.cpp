#include "tests/support/SimSupport.h"

#include "tests/support/TestSupport.h"
#include "window/MainWindow.h"

std::unique_ptr<MainWindow> StartConnectedForm(const QStringList &arguments) {
    auto form = StartForm(arguments);
    MainWindow *f = form.get();
    if (!WaitUntil([f] { return f->Model().Session().IsIdentified(); }))
        qWarning("the controller did not identify itself");
    return form;
}
