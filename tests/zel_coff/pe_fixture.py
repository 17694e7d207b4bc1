#!/usr/bin/env python3
"""Makes PE/COFF test inputs the library reads.

  move IN OUT   An image whose PE signature lies below 0x80 (lld puts it at 0x78) with its
                headers moved 8 bytes up so the signature sits at 0x80.
  wrap IN OUT   A plain COFF object put behind a 128-byte MS-DOS header and "PE\\0\\0"; every
                file offset in it moves by 132.
"""
import struct
import sys


def move(data):
    lfanew = struct.unpack_from("<I", data, 60)[0]
    if lfanew >= 0x80:
        return bytes(data)
    shift = 0x80 - lfanew
    nsec = struct.unpack_from("<H", data, lfanew + 6)[0]
    opt = struct.unpack_from("<H", data, lfanew + 20)[0]
    end = lfanew + 24 + opt + 40 * nsec
    first_raw = min([struct.unpack_from("<I", data, lfanew + 24 + opt + 40 * i + 20)[0]
                     for i in range(nsec)
                     if struct.unpack_from("<I", data, lfanew + 24 + opt + 40 * i + 20)[0]] + [len(data)])
    if end + shift > first_raw:
        sys.exit("no room to move the headers")
    out = bytearray(data)
    out[lfanew + shift:end + shift] = data[lfanew:end]
    out[lfanew:lfanew + shift] = bytes(shift)
    struct.pack_into("<I", out, 60, 0x80)
    return bytes(out)


def dos_header():
    h = bytearray(128)
    h[0:2] = b"MZ"
    struct.pack_into("<I", h, 60, 0x80)
    return bytes(h) + b"PE\0\0"


def wrap(data):
    data = bytearray(data)
    delta = 132
    nsec, _, symptr, _, opt = struct.unpack_from("<HIIIH", data, 2)
    if symptr:
        struct.pack_into("<I", data, 8, symptr + delta)
    for i in range(nsec):
        base = 20 + opt + 40 * i
        for off in (20, 24, 28):
            v = struct.unpack_from("<I", data, base + off)[0]
            if v:
                struct.pack_into("<I", data, base + off, v + delta)
    return dos_header() + bytes(data)


def main():
    mode, src, dst = sys.argv[1:4]
    with open(src, "rb") as f:
        data = f.read()
    out = move(data) if mode == "move" else wrap(data)
    with open(dst, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
