#pragma once
#include <QString>

// The folder of the running program, ending in '/': every settings and bookkeeping file lives
// there. Tests point it at a temporary folder.
QString ProgramFolder();
void SetProgramFolder(const QString &folder);

// The name part of a path: the text after its last '/'. On Linux '\' and ':' are ordinary
// characters of a file name.
QString NamePart(const QString &path);
