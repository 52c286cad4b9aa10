#!/usr/bin/python3
# A client as lab scripts write them (python3-dbus with the GLib main loop): follows the running
# panel's OutputMask and Delays through PropertiesChanged and prints each value it is told, one
# a line, until it has seen COUNT of them or TIMEOUT seconds have passed.
# Usage: follow_properties.py COUNT TIMEOUT
import sys

import dbus
import dbus.mainloop.glib
from gi.repository import GLib

NAME = "local.kr7panel.kr7panel"
count, timeout = int(sys.argv[1]), float(sys.argv[2])
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
panel = bus.get_object(NAME, "/local/kr7panel/kr7panel")
loop = GLib.MainLoop()
seen = []


def changed(interface, values, invalidated):
    if interface != NAME:
        return
    for name in ("OutputMask", "Delays"):
        if name in values:
            value = values[name]
            shown = str(value) if name == "OutputMask" else ",".join(str(int(v)) for v in value)
            print(name, shown, flush=True)
            seen.append(name)
    if len(seen) >= count:
        loop.quit()


panel.connect_to_signal("PropertiesChanged", changed,
                        dbus_interface="org.freedesktop.DBus.Properties")
# What it starts from, read as any client reads a property.
properties = dbus.Interface(panel, "org.freedesktop.DBus.Properties")
print("OutputMask", properties.Get(NAME, "OutputMask"), "at start", flush=True)
print("ready", flush=True)
GLib.timeout_add(int(timeout * 1000), loop.quit)
loop.run()
sys.exit(0 if len(seen) >= count else 1)
