#!/usr/bin/env python3
"""Reads a Windows version resource (VS_VERSIONINFO, as `wrestool -x --raw
--type=16` extracts it) from standard input and prints what Explorer shows:
the fixed part's numeric versions and every string of its string tables.

    FileVersion(fixed)=0.1.0.0
    ProductVersion(fixed)=0.1.0.0
    040904B0/ProductName=...

Exits 1 with a one-line error when the data is not a version resource."""
import struct
import sys


def fail(why):
    sys.exit(f"version_resource: {why}")


def node(data, at):
    """One node at offset AT: (key, value bytes, value type, children, end)."""
    if at + 6 > len(data):
        fail(f"truncated node at {at}")
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    end = at + length
    if length < 6 or end > len(data):
        fail(f"node at {at} has a bad length {length}")
    key_end = at + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
        if key_end >= end:
            fail(f"node at {at} has no key")
    key = data[at + 6:key_end].decode("utf-16-le")
    value_at = (key_end + 2 + 3) & ~3
    # A text value counts its length in UTF-16 units, a binary one in bytes.
    value_bytes = value_length * 2 if kind == 1 else value_length
    value = data[value_at:value_at + value_bytes]
    children = []
    child = (value_at + value_bytes + 3) & ~3
    while child < end:
        c = node(data, child)
        children.append(c)
        child = (c[4] + 3) & ~3
    return key, value, kind, children, end


def version(ms, ls):
    return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"


def main():
    data = sys.stdin.buffer.read()
    key, value, _, children, _ = node(data, 0)
    if key != "VS_VERSION_INFO":
        fail(f"the top node is {key!r}, not VS_VERSION_INFO")
    if len(value) < 52 or struct.unpack_from("<I", value)[0] != 0xFEEF04BD:
        fail("no VS_FIXEDFILEINFO")
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<4I", value, 8)
    print(f"FileVersion(fixed)={version(file_ms, file_ls)}")
    print(f"ProductVersion(fixed)={version(product_ms, product_ls)}")
    for block, _, _, tables, _ in children:
        if block != "StringFileInfo":
            continue
        for table, _, _, strings, _ in tables:
            for name, text, _, _, _ in strings:
                print(f"{table}/{name}={text.decode('utf-16-le').rstrip(chr(0))}")


main()
