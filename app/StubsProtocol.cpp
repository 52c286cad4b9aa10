// Placeholders until the command set, transmission and connection land.
#include "app/Form1Unit.h"
// Gives these TForm1 members bodies that do nothing, so that code calling them links and runs;
// arguments are ignored and the form's state stays as it was.
void TForm1::CommitEntry(QLineEdit *) {}
void TForm1::JoinCommands(std::initializer_list<std::string>) {}
void TForm1::SendCommand(const std::string &) {}
void TForm1::SendRaw(const std::string &) {}
void TForm1::OnReceiveLine(RsRcv *, int32_t, const char *) {}
void TForm1::Timer1Timer() {}
// Needs a result, unlike the others here: always false, without trying a device.
bool TForm1::ConnectController() { return false; }
void TForm1::DropConnection() {}
void TForm1::Button6Click(QObject *) {}
void TForm1::AddSendHistory(const std::string &) {}
void TForm1::Button2Click(QObject *) {}
void TForm1::Button3Click(QObject *) {}
void TForm1::DelimiterTextExit(QObject *) {}
void TForm1::ManuSendBtnClick(QObject *) {}
void TForm1::SendFrequencyLine() {}
void TForm1::SendExtClockLine() {}
