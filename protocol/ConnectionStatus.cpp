#include "protocol/ConnectionStatus.h"

namespace {

const char *const NotConnected = "  KR7usb未接続   ";
const char *const NotConnectedPort = "KR7と接続されていません。";
const char *const Removed = "  KR7usbが取り外されました  ";

} // namespace

const char *const IdentifyingText = "!!上記のポートで確認中!!";
const char *const IdentifiedText = "KR7usbを確認しました。[接続中]";
const char *const ReconnectNoteText = "KR7usbを再接続しました。出力はOFFです。";

ConnectionStatusText StatusTextOf(ControllerSession::ConnectFailure Cause) {
    using F = ControllerSession::ConnectFailure;
    switch (Cause) {
    case F::Busy:
        // Another program (a terminal program, another panel, kr7ctl) holds the device: the
        // operator closes it and chooses the reconnect command.
        return {"ポートは他のプログラムが使用中", "KR7usbは他のプログラムが使用中"};
    case F::AccessDenied:
        // The user is not in the group that owns the tty; a new group counts from the next
        // login only.
        return {"ポートを開く権限がありません。",
                "KR7usbを開く権限がありません。\ndialoutグループに追加し再ログイン"};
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
        return {NotConnectedPort, "  KR7usbの応答が無い(Closed) "};
    case D::DeviceGone:
        return {Removed, Removed};
    case D::Requested:
    case D::NoIdentification:
        break;
    }
    return {NotConnectedPort, NotConnected};
}
