// Placeholders until the settings files land.
#include "app/Form1Unit.h"
void TForm1::LoadSettings(const QString &) {}
void TForm1::SaveSettings(const QString &) {}
void TForm1::Open1Click(QObject *) {}
void TForm1::SaveAs1Click(QObject *) {}
