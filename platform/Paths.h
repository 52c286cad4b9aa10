#pragma once
#include <QString>

// The settings folder in use, ending in '/': every settings and bookkeeping file lives there.
// The program entry sets it at start-up; tests point it at a temporary folder.
QString SettingsFolder();
void SetSettingsFolder(const QString &folder);

// The name part of a path: the text after its last '/'. On Linux '\' and ':' are ordinary
// characters of a file name.
QString NamePart(const QString &path);
