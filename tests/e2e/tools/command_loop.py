"""The command loop the test's stand-in bus services share.

The harness (tests/e2e/lib/harness.mjs, startFakeService) waits for "ready"
on standard output, then writes one command a line on standard input and
waits for "ok" after each: by then the command's messages are on the bus.
The service ends when standard input does.
"""
import sys

from gi.repository import GLib


def serve(bus, handle):
    """Prints "ready" and runs the main loop, calling handle(line) with each
    line of standard input (its newline taken off), then flushing `bus` and
    printing "ok", until standard input ends."""
    loop = GLib.MainLoop()

    def on_input(source, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        handle(line.rstrip("\n"))
        bus.flush()
        print("ok", flush=True)
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
    print("ready", flush=True)
    loop.run()
