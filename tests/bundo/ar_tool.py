#!/usr/bin/env python3
"""A small reader and writer of the common archive format, for the archiver's tests.

  ar_tool.py write OUT NAME=PATH[:MODE] ...  an archive without index; names over 15
                                             characters or with a '/' go to the "//" table
  ar_tool.py members ARCHIVE                 "name size mode" per member
  ar_tool.py index ARCHIVE                   "symbol member" per index entry, sorted
  ar_tool.py defined ARCHIVE                 "symbol member" per global or weak symbol
                                             defined in an ELF32 member, sorted
"""
import struct
import sys


def write(out, specs):
    members, table = [], b""
    for spec in specs:
        name, rest = spec.split("=", 1)
        path, _, mode = rest.partition(":")
        with open(path, "rb") as f:
            data = f.read()
        if len(name) > 15 or "/" in name:
            field = "/%d" % len(table)
            table += name.encode() + b"/\n"
        else:
            field = name + "/"
        members.append((field, data, mode or "644"))
    blob = b"!<arch>\n"

    def header(field, size, mode="0"):
        return ("%-16s%-12s%-6s%-6s%-8s%-10d`\n" % (field, "0", "0", "0", mode, size)).encode()

    if table:
        blob += header("//", len(table)) + table + (b"\n" if len(table) % 2 else b"")
    for field, data, mode in members:
        blob += header(field, len(data), mode) + data + (b"\n" if len(data) % 2 else b"")
    with open(out, "wb") as f:
        f.write(blob)


def read_members(path):
    """(name, header offset, data, mode) for every member, the index and table included."""
    with open(path, "rb") as f:
        blob = f.read()
    assert blob[:8] == b"!<arch>\n", "not an archive"
    pos, table, out = 8, b"", []
    while pos + 60 <= len(blob):
        hdr = blob[pos:pos + 60]
        raw = hdr[:16].decode().rstrip()
        size = int(hdr[48:58].decode())
        mode = hdr[40:48].decode().strip()
        data = blob[pos + 60:pos + 60 + size]
        if raw == "//":
            table = data
        elif raw.startswith("/") and raw[1:].isdigit():
            start = int(raw[1:])
            raw = table[start:table.index(b"\n", start)].decode()
        out.append((raw[:-1] if raw.endswith("/") and raw not in ("/", "//") else raw, pos, data, mode))
        pos += 60 + size + (size & 1)
    return out


def index(path):
    members = read_members(path)
    by_offset = {offset: name for name, offset, _, _ in members}
    if not members or members[0][0] != "/":
        return []
    data = members[0][2]
    (count,) = struct.unpack(">I", data[:4])
    offsets = struct.unpack(">%dI" % count, data[4:4 + 4 * count])
    names = data[4 + 4 * count:].split(b"\0")[:count]
    return sorted("%s %s" % (n.decode(), by_offset[o]) for n, o in zip(names, offsets))


def defined(path):
    out = []
    for name, _, data, _ in read_members(path):
        if name in ("/", "//") or data[:5] != b"\x7fELF\x01":
            continue
        shoff, = struct.unpack_from("<I", data, 0x20)
        shentsize, shnum = struct.unpack_from("<HH", data, 0x2e)
        sections = [struct.unpack_from("<IIIIIIIIII", data, shoff + i * shentsize) for i in range(shnum)]
        for sec in sections:
            if sec[1] != 2:  # the static symbol table
                continue
            strtab = sections[sec[6]]
            for at in range(sec[4] + sec[9], sec[4] + sec[5], sec[9]):
                st_name, _, _, info, _, shndx = struct.unpack_from("<IIIBBH", data, at)
                if info >> 4 in (1, 2, 10) and shndx != 0:
                    start = strtab[4] + st_name
                    out.append("%s %s" % (data[start:data.index(b"\0", start)].decode(), name))
    return sorted(out)


def main():
    cmd, args = sys.argv[1], sys.argv[2:]
    if cmd == "write":
        write(args[0], args[1:])
    elif cmd == "members":
        for name, _, data, mode in read_members(args[0]):
            if name not in ("/", "//"):
                print(name, len(data), mode)
    elif cmd == "index":
        print("\n".join(index(args[0])))
    elif cmd == "defined":
        print("\n".join(defined(args[0])))


main()
