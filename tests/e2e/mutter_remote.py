#!/usr/bin/python3
# Looks at and types into a headless mutter through its own D-Bus interfaces,
# for the end-to-end tests: a RemoteDesktop session (keys) with a ScreenCast
# of the virtual monitor (pictures through PipeWire), both open for as long
# as this runs, since mutter ends a session when its caller leaves the bus.
#
#   mutter_remote.py CONNECTOR COMMANDS REPLIES
#
# Reads commands, one a line, from the FIFO COMMANDS, each after a serial
# number of the caller's, and answers each with one line on the FIFO REPLIES,
# "SERIAL ok" or "SERIAL error WHY" (so that a late answer is never taken for
# the next one's); the first line it writes is "ready" once keys and pictures
# work (or "error WHY"):
#   key NAME[+NAME...]  presses the keys in turn and lets them go in reverse
#                       order (X keysym names: alt+F4, F11, Escape, 2)
#   shot FILE           the latest picture of the monitor, as an RGB PNG
# The session bus and PipeWire come from the environment.
import struct
import sys
import zlib

import gi
gi.require_version("Gst", "1.0")
from gi.repository import Gio, GLib, Gst  # noqa: E402

KEYSYMS = {"escape": 0xff1b, "return": 0xff0d, "f4": 0xffc1, "f11": 0xffc8,
           "alt": 0xffe9, "super": 0xffeb, "shift": 0xffe1, "control": 0xffe3}

connector, commands_path, replies_path = sys.argv[1:4]
loop = GLib.MainLoop()
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
replies = open(replies_path, "w", buffering=1)
sample = None
failed = None


def reply(line):
    replies.write(line + "\n")


def call(name, path, interface, method, args=None, reply_type=None):
    return bus.call_sync(name, path, interface, method, args,
                         GLib.VariantType(reply_type) if reply_type else None,
                         Gio.DBusCallFlags.NONE, 10000, None)


def keysym(name):
    low = name.lower()
    if low in KEYSYMS:
        return KEYSYMS[low]
    if len(name) == 1 and 0x20 < ord(name) < 0x7f:
        return ord(name)
    raise ValueError("no keysym for " + name)


def write_png(path, width, height, stride, data):
    rows = b"".join(b"\0" + data[y * stride:y * stride + width * 3] for y in range(height))
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows, 1)) + chunk(b"IEND", b""))


def shot(path):
    if sample is None:
        raise RuntimeError("no picture from the screen cast yet")
    caps = sample.get_caps().get_structure(0)
    width, height = caps.get_value("width"), caps.get_value("height")
    buf = sample.get_buffer()
    ok, info = buf.map(Gst.MapFlags.READ)
    if not ok:
        raise RuntimeError("cannot map the picture")
    try:
        stride = len(info.data) // height
        write_png(path, width, height, stride, bytes(info.data))
    finally:
        buf.unmap(info)


def on_command(channel, condition):
    if condition & (GLib.IO_HUP | GLib.IO_ERR):
        loop.quit()
        return False
    line = channel.readline()
    if not line:
        loop.quit()
        return False
    serial, _, line = line.partition(" ")
    words = line.split()
    try:
        if not words:
            raise ValueError("no command")
        if words[0] == "key" and len(words) == 2:
            syms = [keysym(k) for k in words[1].split("+")]
            for s in syms:
                call(*rd, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (s, True)))
            for s in reversed(syms):
                call(*rd, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (s, False)))
        elif words[0] == "shot" and len(words) == 2:
            shot(words[1])
        else:
            raise ValueError("unknown command: " + line.strip())
        reply(serial + " ok")
    except Exception as e:  # any failure is the caller's to report
        reply(serial + " error " + str(e).replace("\n", " "))
    return True


def on_sample(sink):
    global sample
    sample = sink.emit("pull-sample")
    if sample is not None and not ready_sent[0]:
        ready_sent[0] = True
        reply("ready")
        channel = GLib.IOChannel.new_file(commands_path, "r")
        GLib.io_add_watch(channel, GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP | GLib.IO_ERR, on_command)
    return Gst.FlowReturn.OK


def on_stream_added(connection, sender, path, interface, signal, params):
    node = params.unpack()[0]
    pipeline = Gst.parse_launch(
        f"pipewiresrc path={node} always-copy=true ! videoconvert ! video/x-raw,format=RGB "
        "! appsink name=sink emit-signals=true max-buffers=1 drop=true sync=false")
    pipeline.get_by_name("sink").connect("new-sample", on_sample)
    pipeline.set_state(Gst.State.PLAYING)
    pipelines.append(pipeline)


def give_up(why):
    global failed
    failed = why
    reply("error " + why)
    loop.quit()
    return False


Gst.init(None)
ready_sent = [False]
pipelines = []
try:
    rd_path = call("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                   "org.gnome.Mutter.RemoteDesktop", "CreateSession", None, "(o)").unpack()[0]
    rd = ("org.gnome.Mutter.RemoteDesktop", rd_path, "org.gnome.Mutter.RemoteDesktop.Session")
    session_id = call("org.gnome.Mutter.RemoteDesktop", rd_path, "org.freedesktop.DBus.Properties", "Get",
                      GLib.Variant("(ss)", (rd[2], "SessionId")), "(v)").unpack()[0]
    sc_path = call("org.gnome.Mutter.ScreenCast", "/org/gnome/Mutter/ScreenCast", "org.gnome.Mutter.ScreenCast",
                   "CreateSession", GLib.Variant("(a{sv})", ({"remote-desktop-session-id":
                                                              GLib.Variant("s", session_id)},)),
                   "(o)").unpack()[0]
    stream_path = call("org.gnome.Mutter.ScreenCast", sc_path, "org.gnome.Mutter.ScreenCast.Session",
                       "RecordMonitor", GLib.Variant("(sa{sv})", (connector, {"cursor-mode": GLib.Variant("u", 0)})),
                       "(o)").unpack()[0]
    bus.signal_subscribe("org.gnome.Mutter.ScreenCast", "org.gnome.Mutter.ScreenCast.Stream",
                         "PipeWireStreamAdded", stream_path, None, Gio.DBusSignalFlags.NONE, on_stream_added)
    call(*rd, "Start")
    # mutter's seat gets its keyboard with the first key of the session: a
    # Shift now, so that a client started later finds a keyboard to bind.
    for pressed in (True, False):
        call(*rd, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (KEYSYMS["shift"], pressed)))
except GLib.Error as e:
    give_up(e.message)
if failed is None:
    GLib.timeout_add_seconds(20, lambda: ready_sent[0] or give_up("no picture from the screen cast within 20 s"))
    loop.run()
for p in pipelines:
    p.set_state(Gst.State.NULL)
sys.exit(1 if failed else 0)
