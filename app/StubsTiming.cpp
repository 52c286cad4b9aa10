// Placeholders until the outputs, PIV mode and pulse widths land.
#include "app/Form1Unit.h"
bool TForm1::HasNegativeEntry() { return false; }
void TForm1::SpeedButton3Click(QObject *) {}
void TForm1::PIVmodeBtnOClick(QObject *) {}
void TForm1::Edit6Exit(QObject *) {}
void TForm1::ApplyPivValues() {}
void TForm1::N1Click(QObject *) {}
