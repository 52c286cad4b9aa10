// Program entry: the application with its title, the three forms, the message loop.
#include "app/Form1Unit.h"
#include "platform/Application.h"
#include "platform/Fonts.h"
#include "settings/FileListUnit.h"

#include <QStyleFactory>
#include <clocale>
#include <cstdio>
#include <memory>

int main(int argc, char **argv) {
    TApplication app(argc, argv);
    // Number texts on the wire and in the files always use '.' as the decimal point.
    std::setlocale(LC_NUMERIC, "C");
    RunReportingErrors([&] {
        QApplication::setApplicationDisplayName(QString::fromUtf8("タイミングコントローラ"));
        QApplication::setApplicationName("kr7panel");
        QApplication::setStyle(QStyleFactory::create("Windows"));
        RegisterFontSubstitutions();

        auto form = std::make_unique<TForm1>();
        Form1 = form.get();
        auto fileList = std::make_unique<TFileListForm>();
        form->show();
        QApplication::exec();
        Form1 = nullptr;
    });
    return 0;
}
