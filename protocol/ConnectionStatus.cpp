#include "protocol/ConnectionStatus.h"

#include <QCoreApplication>

namespace {

const char *const NotConnected = QT_TRANSLATE_NOOP("ConnectionStatus", "  KR7usb未接続   ");
const char *const NotConnectedPort =
    QT_TRANSLATE_NOOP("ConnectionStatus", "KR7と接続されていません。");
const char *const Removed = QT_TRANSLATE_NOOP("ConnectionStatus", "  KR7usbが取り外されました  ");

} // namespace

const char *const IdentifyingText =
    QT_TRANSLATE_NOOP("ConnectionStatus", "!!上記のポートで確認中!!");
const char *const IdentifiedText =
    QT_TRANSLATE_NOOP("ConnectionStatus", "KR7usbを確認しました。[接続中]");
const char *const ReconnectNoteText =
    QT_TRANSLATE_NOOP("ConnectionStatus", "KR7usbを再接続しました。出力はOFFです。");

ConnectionStatusText StatusTextOf(ControllerSession::ConnectFailure Cause) {
    using F = ControllerSession::ConnectFailure;
    switch (Cause) {
    case F::Busy:
        // Another program (a terminal program, another panel, kr7ctl) holds the device: the
        // operator closes it and chooses the reconnect command.
        return {QT_TRANSLATE_NOOP("ConnectionStatus", "ポートは他のプログラムが使用中"),
                QT_TRANSLATE_NOOP("ConnectionStatus", "KR7usbは他のプログラムが使用中")};
    case F::AccessDenied:
        // The user is not in the group that owns the tty; a new group counts from the next
        // login only.
        return {
            QT_TRANSLATE_NOOP("ConnectionStatus", "ポートを開く権限がありません。"),
            QT_TRANSLATE_NOOP("ConnectionStatus",
                              "KR7usbを開く権限がありません。\ndialoutグループに追加し再ログイン")};
    case F::NotFound:
    case F::OpenFailed:
        break;
    }
    return {"", NotConnected};
}

ConnectionStatusText StatusTextOf(ControllerSession::DropCause Cause) {
    using D = ControllerSession::DropCause;
    switch (Cause) {
    case D::EchoTimeout:
        return {NotConnectedPort,
                QT_TRANSLATE_NOOP("ConnectionStatus", "  KR7usbの応答が無い(Closed) ")};
    case D::DeviceGone:
        return {Removed, Removed};
    case D::Requested:
    case D::NoIdentification:
        break;
    }
    return {NotConnectedPort, NotConnected};
}

QString ShownStatusText(const std::string &source) {
    return QCoreApplication::translate("ConnectionStatus", source.c_str());
}
