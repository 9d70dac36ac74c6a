#!/usr/bin/python3
# Looks at and types into a headless KWin for the end-to-end tests: keys
# through KWin's fake input protocol (org_kde_kwin_fake_input, a Wayland
# global that KWin lets any client use when started with
# KWIN_WAYLAND_NO_PERMISSION_CHECKS=1), pictures through its ScreenShot2
# D-Bus interface (KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1). The fake input
# device lives as long as this connection: keep this running for the whole
# test, so the seat has its keyboard before the program starts.
#
#   kwin_remote.py COMMANDS REPLIES
#
# Commands and replies as mutter_remote.py's: "ready" first, then for each
# line on COMMANDS ("SERIAL COMMAND ARGS") one line on REPLIES ("SERIAL ok" or
# "SERIAL error WHY"):
#   key NAME[+NAME...]  presses the keys in turn and lets them go in reverse order
#   shot FILE           the whole screen as an RGB PNG
#   shortcut NAME...    invokes one of KWin's own shortcuts ("Window Fullscreen")
#   script FILE NAME    loads the KWin script FILE as NAME and runs it (what it
#                       prints goes to KWin's standard error, "js: ...")
#   unload NAME         unloads that script
# WAYLAND_DISPLAY, XDG_RUNTIME_DIR and the session bus come from the environment.
import os
import socket
import struct
import sys
import zlib

import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

# Linux input event codes (linux/input-event-codes.h).
KEYCODES = {"escape": 1, "1": 2, "2": 3, "4": 5, "return": 28, "alt": 56, "f4": 62, "f11": 87,
            "shift": 42, "control": 29, "super": 125, "f": 33}
FAKE_INPUT = "org_kde_kwin_fake_input"


class Wayland:
    """The few requests this needs of the Wayland wire protocol."""

    def __init__(self):
        path = os.path.join(os.environ["XDG_RUNTIME_DIR"], os.environ["WAYLAND_DISPLAY"])
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.next_id = 2  # 1 is wl_display
        self.buffer = b""

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def send(self, obj, opcode, payload=b""):
        self.sock.sendall(struct.pack("<II", obj, (8 + len(payload)) << 16 | opcode) + payload)

    @staticmethod
    def string(text):
        data = text.encode() + b"\0"
        return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)

    def events(self):
        while True:
            while len(self.buffer) >= 8:
                obj, word = struct.unpack_from("<II", self.buffer)
                size = word >> 16
                if len(self.buffer) < size:
                    break
                body, self.buffer = self.buffer[8:size], self.buffer[size:]
                yield obj, word & 0xffff, body
            data = self.sock.recv(65536)
            if not data:
                raise RuntimeError("the compositor closed the connection")
            self.buffer += data

    def roundtrip(self, on_event=None):
        callback = self.new_id()
        self.send(1, 0, struct.pack("<I", callback))  # wl_display.sync
        for obj, opcode, body in self.events():
            if obj == callback:
                return
            if obj == 1 and opcode == 0:  # wl_display.error
                oid, code = struct.unpack_from("<II", body)
                raise RuntimeError(f"Wayland error {code} on object {oid}")
            if on_event:
                on_event(obj, opcode, body)


def fake_input(wl):
    registry = wl.new_id()
    wl.send(1, 1, struct.pack("<I", registry))  # wl_display.get_registry
    found = {}

    def on_global(obj, opcode, body):
        if obj == registry and opcode == 0:
            name, length = struct.unpack_from("<II", body)
            interface = body[8:8 + length - 1].decode()
            version = struct.unpack_from("<I", body, 8 + length + (-length % 4))[0]
            found[interface] = (name, version)
    wl.roundtrip(on_global)
    if FAKE_INPUT not in found or found[FAKE_INPUT][1] < 4:
        raise RuntimeError("the compositor offers no org_kde_kwin_fake_input of version 4")
    device = wl.new_id()
    wl.send(registry, 0, struct.pack("<I", found[FAKE_INPUT][0]) + wl.string(FAKE_INPUT)
            + struct.pack("<II", 4, device))  # wl_registry.bind
    wl.send(device, 0, wl.string("glowtros tests") + wl.string("end-to-end tests"))  # authenticate
    wl.roundtrip()
    return device


def call(bus, name, path, interface, method, args=None):
    return bus.call_sync(name, path, interface, method, args, None, Gio.DBusCallFlags.NONE, 10000, None)


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows, 1)) + chunk(b"IEND", b""))


def shot(bus, path):
    read_end, write_end = os.pipe()
    fds = Gio.UnixFDList.new()
    fds.append(write_end)
    os.close(write_end)
    try:
        result, _ = bus.call_with_unix_fd_list_sync(
            "org.kde.KWin.ScreenShot2", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
            "CaptureActiveScreen", GLib.Variant("(a{sv}h)", ({"include-cursor": GLib.Variant("b", False),
                                                              "native-resolution": GLib.Variant("b", True)}, 0)),
            GLib.VariantType("(a{sv})"), Gio.DBusCallFlags.NONE, 10000, fds, None)
        fds = None
        data = b""
        while chunk := os.read(read_end, 1 << 20):
            data += chunk
    finally:
        os.close(read_end)
    meta = result.unpack()[0]
    width, height, stride, fmt = meta["width"], meta["height"], meta["stride"], meta["format"]
    if fmt not in (4, 5, 6):  # QImage's RGB32, ARGB32, ARGB32_Premultiplied: B, G, R, A bytes
        raise RuntimeError(f"unexpected picture format {fmt}")
    if len(data) < stride * height:
        raise RuntimeError(f"short picture: {len(data)} bytes for {width}x{height}")
    rows = bytearray()
    for y in range(height):
        line = data[y * stride:y * stride + width * 4]
        rgb = bytearray(width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
        rows += b"\0" + rgb
    write_png(path, width, height, bytes(rows))


def main():
    commands_path, replies_path = sys.argv[1:3]
    replies = open(replies_path, "w", buffering=1)
    try:
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        wl = Wayland()
        device = fake_input(wl)
    except (OSError, RuntimeError, GLib.Error) as e:
        replies.write(f"error {e}\n")
        return 1
    replies.write("ready\n")
    with open(commands_path) as commands:
        for line in commands:
            serial, _, line = line.partition(" ")
            words = line.split()
            try:
                if len(words) == 2 and words[0] == "key":
                    codes = [KEYCODES[k.lower()] for k in words[1].split("+")]
                    for code in codes:
                        wl.send(device, 10, struct.pack("<II", code, 1))  # keyboard_key, pressed
                    for code in reversed(codes):
                        wl.send(device, 10, struct.pack("<II", code, 0))
                    wl.roundtrip()
                elif len(words) == 2 and words[0] == "shot":
                    shot(bus, words[1])
                elif len(words) > 1 and words[0] == "shortcut":
                    call(bus, "org.kde.kglobalaccel", "/component/kwin", "org.kde.kglobalaccel.Component",
                         "invokeShortcut", GLib.Variant("(s)", (" ".join(words[1:]),)))
                elif len(words) == 3 and words[0] == "script":
                    call(bus, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                         GLib.Variant("(ss)", (words[1], words[2])))
                    call(bus, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "start")
                elif len(words) == 2 and words[0] == "unload":
                    call(bus, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript",
                         GLib.Variant("(s)", (words[1],)))
                else:
                    raise ValueError("unknown command: " + line.strip())
                replies.write(f"{serial} ok\n")
            except (KeyError, ValueError, OSError, RuntimeError, GLib.Error) as e:
                replies.write(f"{serial} error " + str(e).replace("\n", " ") + "\n")
    return 0


sys.exit(main())
