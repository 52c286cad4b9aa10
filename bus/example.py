#!/usr/bin/python3
# Sets laser 1's pulse through the running kr7panel and prints what the panel sent
# (Debian: python3-dbus).
import sys

import dbus

NAME = "local.kr7panel.kr7panel"
bus = dbus.SessionBus()
panel = bus.get_object(NAME, "/local/kr7panel/kr7panel")
kr7panel = dbus.Interface(panel, NAME)
properties = dbus.Interface(panel, "org.freedesktop.DBus.Properties")

print("panel:", properties.Get(NAME, "Connection"), properties.Get(NAME, "Device"))
try:
    # laser 1 (channel 1): delay 1.5 ms, width 10 us
    lines = kr7panel.SetPulse(dbus.UInt32(1), "1.5", "ms", "10", "us")
except dbus.exceptions.DBusException as error:
    print(error.get_dbus_name(), error.get_dbus_message(), file=sys.stderr)
    sys.exit(1)
for sent, reply, match in lines:
    print("sent:", bytes(sent).decode("ascii", "replace").strip(),
          " reply:", bytes(reply).decode("ascii", "replace").strip(),
          " ok" if match else " MISMATCH")
print("outputs:", properties.Get(NAME, "OutputMask"))
