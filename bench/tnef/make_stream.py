#!/usr/bin/env python3
"""Writes a TNEF stream with N attachments of SIZE bytes each (pseudo-random
data, so nothing can shortcut it) in the shape mail clients produce: a
message part with its MAPI properties, then per attachment render data,
title, data and properties with short and long file names."""
import os
import struct
import sys

def attr(out, level, raw_id, value):
    out.write(struct.pack('<BIi', level, raw_id, len(value)))
    out.write(value)
    out.write(struct.pack('<H', sum(value) & 0xFFFF))

def padded(b):
    return b + b'\0' * ((4 - len(b) % 4) % 4)

def string8_prop(pid, text):
    v = text.encode('latin-1') + b'\0'
    return struct.pack('<HHii', 0x001E, pid, 1, len(v)) + padded(v)

def main():
    path, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    with open(path, 'wb') as out:
        out.write(struct.pack('<IH', 0x223E9F78, 0x0001))
        attr(out, 1, 0x00089006, struct.pack('<I', 0x00010000))
        attr(out, 1, 0x00069007, struct.pack('<II', 1252, 0))
        attr(out, 1, 0x00078008, b'IPM.Microsoft Mail.Note\0')
        attr(out, 1, 0x00018004, b'Benchmark\0')
        body = b'Attached are the files.\r\n\0'
        props = struct.pack('<i', 1) + struct.pack('<HHii', 0x001E, 0x1000, 1, len(body)) + padded(body)
        attr(out, 1, 0x00069003, props)
        for i in range(count):
            name = f'part{i:02d}.bin'
            attr(out, 2, 0x00069002, struct.pack('<HiiiHi', 1, -1, 0, 0, 0, 0)[:14])
            attr(out, 2, 0x00018010, name.encode() + b'\0')
            data = os.urandom(size)
            attr(out, 2, 0x0006800F, data)
            props = struct.pack('<i', 2) + string8_prop(0x3704, f'PART{i:02d}.BIN') + string8_prop(0x3707, name)
            attr(out, 2, 0x00069005, props)

if __name__ == '__main__':
    main()
