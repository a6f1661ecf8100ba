#!/usr/bin/python3
"""A small program that offers files for dragging, as a file manager does.

Shows an undecorated window at --x/--y whose whole area is a GTK drag source
offering the given paths as text/uri-list. Prints "ready" once the window is
mapped, and one line per drag happening ("begin", "end", "failed ...") so a
test can tell the drag really started.
"""
import argparse
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def say(text):
    print(text, flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--x", type=int, default=0)
    parser.add_argument("--y", type=int, default=0)
    parser.add_argument("--size", type=int, default=200)
    parser.add_argument("paths", nargs="+")
    args = parser.parse_args()
    uris = [GLib.filename_to_uri(path, None) for path in args.paths]

    window = Gtk.Window(title="drag source")
    window.set_decorated(False)
    window.set_default_size(args.size, args.size)
    window.move(args.x, args.y)
    box = Gtk.EventBox()
    box.add(Gtk.Label(label="drag me"))
    window.add(box)

    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    box.drag_source_add_uri_targets()

    def on_get(_widget, _context, data, _info, _time):
        data.set_uris(uris)
        say("data")

    box.connect("drag-begin", lambda *_: say("begin"))
    box.connect("drag-data-get", on_get)
    box.connect("drag-end", lambda *_: say("end"))
    box.connect("drag-failed", lambda _w, _c, result: say(f"failed {int(result)}") or False)
    window.connect("map-event", lambda *_: say("ready") or False)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    sys.exit(main())
