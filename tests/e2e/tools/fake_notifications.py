#!/usr/bin/python3
"""A stand-in for the desktop's notification server and file manager on a
test's session bus.

Owns org.freedesktop.Notifications and serves its interface at
/org/freedesktop/Notifications; with --file-manager it also owns
org.freedesktop.FileManager1 and serves ShowItems at
/org/freedesktop/FileManager1. Every call it gets is printed on standard
output as one JSON line:
  {"Notify": {"app_name": ..., "summary": ..., "body": ..., "actions": [...],
              "hints": {...}, "replaces_id": R, "id": N}}
  {"CloseNotification": {"id": N}}
  {"NotificationClosed": {"id": N, "reason": R}}
  {"ShowItems": {"uris": [...], "startup_id": ...}}
A Notify that replaces a notice it gave out keeps that notice's id, as a
real server does; N is new otherwise. GetCapabilities answers "actions" and "body", and "body-markup" with
--markup, so the client knows whether the body is read as markup.

Commands on standard input, one a line, each answered with "ok" once done:
  invoke ID KEY   emit ActionInvoked(ID, KEY), as a click on the action does,
                  then NotificationClosed(ID, 2), as a server closes a
                  notice whose action was clicked; KEY is the rest of the
                  line
Prints "ready" once the names are owned.
"""
import argparse
import json

import command_loop
import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop

IFACE = "org.freedesktop.Notifications"
FM_IFACE = "org.freedesktop.FileManager1"


def report(kind, fields):
    print(json.dumps({kind: fields}), flush=True)


class Notifications(dbus.service.Object):
    def __init__(self, bus, markup):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.markup = markup
        self.last_id = 0

    @dbus.service.method(IFACE, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["actions", "body"] + (["body-markup"] if self.markup else [])

    @dbus.service.method(IFACE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout):
        if 0 < replaces_id <= self.last_id:
            notice_id = int(replaces_id)
        else:
            self.last_id += 1
            notice_id = self.last_id
        report("Notify", {
            "app_name": str(app_name), "summary": str(summary), "body": str(body),
            "actions": [str(a) for a in actions],
            "hints": {str(k): str(v) for k, v in hints.items()},
            "replaces_id": int(replaces_id), "id": notice_id,
        })
        return notice_id

    @dbus.service.method(IFACE, in_signature="u", out_signature="")
    def CloseNotification(self, notification_id):
        report("CloseNotification", {"id": int(notification_id)})

    @dbus.service.method(IFACE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("fake", "quillmere tests", "1", "1.2")

    @dbus.service.signal(IFACE, signature="us")
    def ActionInvoked(self, notification_id, key):
        pass

    @dbus.service.signal(IFACE, signature="uu")
    def NotificationClosed(self, notification_id, reason):
        report("NotificationClosed", {"id": int(notification_id), "reason": int(reason)})


class FileManager(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/FileManager1")

    @dbus.service.method(FM_IFACE, in_signature="ass", out_signature="")
    def ShowItems(self, uris, startup_id):
        report("ShowItems", {"uris": [str(u) for u in uris], "startup_id": str(startup_id)})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--markup", action="store_true")
    parser.add_argument("--file-manager", action="store_true")
    args = parser.parse_args()

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    server = Notifications(bus, args.markup)
    names = [dbus.service.BusName(IFACE, bus, do_not_queue=True)]
    if args.file_manager:
        FileManager(bus)
        names.append(dbus.service.BusName(FM_IFACE, bus, do_not_queue=True))

    def handle(line):
        # The key is the rest of the line: GLib's keys hold spaces
        # ("app.show-download(uint32 1)").
        words = line.split(" ", 2)
        if words[:1] == ["invoke"]:
            server.ActionInvoked(dbus.UInt32(int(words[1])), words[2])
            server.NotificationClosed(dbus.UInt32(int(words[1])), dbus.UInt32(2))

    command_loop.serve(bus, handle)
    del names


if __name__ == "__main__":
    main()
