// The least a program can do to show the start-up file list: the application set up as the panel
// sets it up (style, Japanese fonts, Qt's Japanese texts), the settings folder, and the list with
// its prompt. bench/startup measures the panel against this.
#include "platform/Paths.h"
#include "window/SettingsFileList.h"
#include "window/Startup.h"

#include <QApplication>
#include <QLabel>
#include <QString>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    InitializeApplication();
    if (argc > 1) SetSettingsFolder(QString::fromLocal8Bit(argv[1]));
    SettingsFileList list;
    list.PromptLabel->setText(QString::fromUtf8("呼び出す設定ファイルの選択または[新規]"));
    EndAtFirstShowingWhenProbed(&list);
    list.exec();
    return 0;
}
