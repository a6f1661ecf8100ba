#!/usr/bin/python3
"""A stand-in for the desktop settings portal on a test's session bus.

Owns org.freedesktop.portal.Desktop, serves
org.freedesktop.portal.Settings.Read at /org/freedesktop/portal/desktop and
answers ("org.freedesktop.appearance", "color-scheme") with the current value.
Real portals differ in the reply's shape: version 1 (Debian 12's) wraps the
value in two variants, later ones in one; --shape picks which.

Commands on standard input, one a line, each answered with "ok" on standard
output once done:
  set N                 store u32 N and emit SettingChanged for color-scheme
  emit NS KEY u32 N     emit SettingChanged(NS, KEY, <uint32 N>)
  emit NS KEY str TEXT  emit SettingChanged(NS, KEY, <string TEXT>)
  forge N               emit SettingChanged for color-scheme with u32 N from a
                        second connection that does not own the portal name
Prints "ready" once the name is owned.
"""
import argparse
import os

import command_loop
import dbus
import dbus.bus
import dbus.lowlevel
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop

IFACE = "org.freedesktop.portal.Settings"


def value_of(kind, text, levels):
    if kind == "u32":
        return dbus.UInt32(int(text), variant_level=levels)
    return dbus.String(text, variant_level=levels)


class Settings(dbus.service.Object):
    def __init__(self, bus, args):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.kind, self.value = args.kind, args.value
        self.levels = 2 if args.shape == "double" else 1

    @dbus.service.method(IFACE, in_signature="ss", out_signature="v")
    def Read(self, namespace, key):
        if (namespace, key) != ("org.freedesktop.appearance", "color-scheme"):
            raise dbus.exceptions.DBusException(
                "Requested setting not found", name="org.freedesktop.portal.Error.NotFound")
        return value_of(self.kind, self.value, self.levels)

    @dbus.service.signal(IFACE, signature="ssv")
    def SettingChanged(self, namespace, key, value):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--shape", choices=["single", "double"], default="double")
    parser.add_argument("--kind", choices=["u32", "str"], default="u32")
    parser.add_argument("--value", default="0")
    args = parser.parse_args()

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    portal = Settings(bus, args)
    name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus, do_not_queue=True)
    impostor = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])

    def handle(line):
        words = line.split()
        if words[:1] == ["set"]:
            portal.kind, portal.value = "u32", words[1]
            portal.SettingChanged("org.freedesktop.appearance", "color-scheme",
                                  dbus.UInt32(int(words[1]), variant_level=1))
        elif words[:1] == ["emit"]:
            portal.SettingChanged(words[1], words[2], value_of(words[3], words[4], 1))
        elif words[:1] == ["forge"]:
            forged = dbus.lowlevel.SignalMessage("/org/freedesktop/portal/desktop", IFACE, "SettingChanged")
            forged.append("org.freedesktop.appearance", "color-scheme",
                          dbus.UInt32(int(words[1]), variant_level=1), signature="ssv")
            impostor.send_message(forged)
            impostor.flush()

    command_loop.serve(bus, handle)
    del name


if __name__ == "__main__":
    main()
