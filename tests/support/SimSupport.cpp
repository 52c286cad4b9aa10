#include "tests/support/SimSupport.h"

#include "app/Form1Unit.h"
#include "tests/support/TestSupport.h"

std::unique_ptr<TForm1> StartConnectedForm(const QStringList &arguments) {
    auto form = StartForm(arguments);
    TForm1 *f = form.get();
    if (!WaitUntil([f] { return f->ConnectState() == 1; }))
        qWarning("the controller did not identify itself");
    return form;
}
