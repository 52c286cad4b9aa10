#pragma once
// The connection's status texts as the panel shows them, written out here so that a test
// catches any change of a text.

inline const char *const NotConnected = "  KR7usb未接続   ";
inline const char *const NotConnectedPort = "KR7と接続されていません。";
inline const char *const NoAnswer = "  KR7usbの応答が無い(Closed) ";
inline const char *const Removed = "  KR7usbが取り外されました  ";
inline const char *const Identifying = "!!上記のポートで確認中!!";
inline const char *const ControllerIdentified = "KR7usbを確認しました。[接続中]";
