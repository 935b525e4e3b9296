#!/usr/bin/env python3
"""Damaged compound files for the .msg fuzzer's seeds.

Mutating bytes at random seldom breaks a compound file in the ways that
matter: a sector chain that ends early, loops or leaves the file, a
directory entry whose size, start, links, type or name are wrong, a
property stream whose size or entries disagree with the streams beside it,
a stream that claims more than its chain holds, a header whose sector
shift, mini-stream cutoff or table counts are off.
This writes, for each item under SOURCE, VARIANTS copies that each carry
one or two such faults, chosen with a fixed random seed (the same run
gives the same files).

    damage-msg.py SOURCE DEST [VARIANTS]
"""
import os
import random
import struct
import sys

END, FREE = 0xFFFFFFFE, 0xFFFFFFFF
NOSTREAM = 0xFFFFFFFF


class Cfb:
    """Just enough of a compound file to find where things are."""

    def __init__(self, data):
        self.d = bytearray(data)
        if self.d[:8] != b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1":
            raise ValueError("not a compound file")
        self.ss = 1 << struct.unpack_from("<H", self.d, 30)[0]
        self.mss = 1 << struct.unpack_from("<H", self.d, 32)[0]
        if self.ss not in (512, 4096) or self.mss != 64:
            raise ValueError("unusual sector sizes")
        nfat, self.dirstart = struct.unpack_from("<II", self.d, 44)
        self.cutoff = struct.unpack_from("<I", self.d, 56)[0]
        self.minifatstart = struct.unpack_from("<I", self.d, 60)[0]
        difat = list(struct.unpack_from("<109I", self.d, 76))[:nfat]
        per = self.ss // 4
        # FAT entries with the file offset of each, so a link can be changed in place.
        self.fat, self.fatpos = [], []
        for s in difat:
            base = self.off(s)
            if base + self.ss > len(self.d):
                raise ValueError("FAT outside the file")
            for i in range(per):
                self.fat.append(struct.unpack_from("<I", self.d, base + 4 * i)[0])
                self.fatpos.append(base + 4 * i)
        self.minifat, self.minifatpos = [], []
        for s in self.chain(self.minifatstart, self.fat):
            base = self.off(s)
            for i in range(per):
                self.minifat.append(struct.unpack_from("<I", self.d, base + 4 * i)[0])
                self.minifatpos.append(base + 4 * i)
        # Directory entries: (file offset, name, type, start, size).
        self.entries = []
        for s in self.chain(self.dirstart, self.fat):
            base = self.off(s)
            for k in range(self.ss // 128):
                e = base + 128 * k
                nl = struct.unpack_from("<H", self.d, e + 64)[0]
                name = bytes(self.d[e:e + max(0, min(nl, 64) - 2)]).decode("utf-16-le", "replace")
                start, size = struct.unpack_from("<IQ", self.d, e + 116)
                self.entries.append((e, name, self.d[e + 66], start, size))
        root = self.entries[0]
        self.ministream = self.chain(root[3], self.fat)

    def off(self, sector):
        return 512 + sector * self.ss

    @staticmethod
    def chain(start, table):
        out, seen = [], set()
        s = start
        while s < len(table) and s not in seen and len(out) < 1_000_000:
            seen.add(s)
            out.append(s)
            s = table[s]
        return out

    def streams(self):
        return [e for e in self.entries[1:] if e[2] == 2]

    def is_mini(self, entry):
        return entry[4] < self.cutoff

    def stream_offsets(self, entry):
        """File offsets of a stream's bytes, in order (as far as its chain goes)."""
        out = []
        if self.is_mini(entry):
            per = self.ss // self.mss
            for m in self.chain(entry[3], self.minifat):
                big = m // per
                if big >= len(self.ministream):
                    break
                base = self.off(self.ministream[big]) + (m % per) * self.mss
                out.extend(range(base, base + self.mss))
        else:
            for s in self.chain(entry[3], self.fat):
                base = self.off(s)
                out.extend(range(base, base + self.ss))
        return [o for o in out[:entry[4]] if o < len(self.d)]

    def put32(self, pos, value):
        if 0 <= pos and pos + 4 <= len(self.d):
            struct.pack_into("<I", self.d, pos, value & 0xFFFFFFFF)


def break_chain(c, rnd):
    streams = [e for e in c.streams() if e[4] > 0]
    if not streams:
        return "no stream"
    e = rnd.choice(streams)
    table, pos = (c.minifat, c.minifatpos) if c.is_mini(e) else (c.fat, c.fatpos)
    links = c.chain(e[3], table)
    if not links:
        return "no chain"
    at = rnd.choice(links)
    how = rnd.choice(["end", "free", "loop", "self", "outside", "other"])
    value = {"end": END, "free": FREE, "loop": links[0], "self": at,
             "outside": len(table) + rnd.randint(0, 1 << 20),
             "other": rnd.randrange(len(table)) if table else 0}[how]
    c.put32(pos[at], value)
    return "chain of %s: %s" % (e[1], how)


def break_entry(c, rnd):
    if len(c.entries) < 2:
        return "no entry"
    e = rnd.choice(c.entries)
    at, n = e[0], len(c.entries)
    field = rnd.choice(["size", "size", "start", "left", "right", "child", "type", "namelen"])
    if field == "size":
        size = rnd.choice([e[4] * 2 + 1, e[4] + c.ss, c.cutoff, c.cutoff - 1, 0xFFFFFFFF, 1 << 40, 0])
        struct.pack_into("<Q", c.d, at + 120, size & 0xFFFFFFFFFFFFFFFF)
    elif field == "start":
        c.put32(at + 116, rnd.choice([END, FREE, len(c.fat) + 7, 1 << 28, 0]))
    elif field in ("left", "right", "child"):
        link = {"left": 68, "right": 72, "child": 76}[field]
        c.put32(at + link, rnd.choice([n, n + 1000, 0, c.entries.index(e), NOSTREAM - 1, rnd.randrange(n)]))
    elif field == "type":
        c.d[at + 66] = rnd.choice([1, 2, 5, 0, 7])
    else:
        struct.pack_into("<H", c.d, at + 64, rnd.choice([0, 1, 63, 66, 200, 0xFFFF]))
    return "entry %s: %s" % (e[1], field)


def grow_stream(c, rnd):
    """A stream whose entry claims more than its chain holds, or that the
    cutoff moves from the mini stream to the big sectors. The class stream
    comes first: the reader's type check reads it before anything else."""
    streams = [e for e in c.streams() if e[4] > 0]
    if not streams:
        return "no stream"
    early = [e for e in streams if e[1].startswith("__substg1.0_001A")]
    e = rnd.choice(early) if early and rnd.random() < 0.5 else rnd.choice(streams)
    have = len(c.chain(e[3], c.minifat if c.is_mini(e) else c.fat)) * (c.mss if c.is_mini(e) else c.ss)
    size = rnd.choice([c.cutoff, c.cutoff + 1, have + 1, have + c.ss, e[4] * 8 + 1, 0x7FFF])
    struct.pack_into("<Q", c.d, e[0] + 120, size)
    return "stream %s grown to %d" % (e[1], size)


def break_properties(c, rnd):
    props = [e for e in c.streams() if e[1] == "__properties_version1.0" and e[4] >= 24]
    if not props:
        return "no property stream"
    e = rnd.choice(props)
    how = rnd.choice(["value size", "value size", "tag", "stream size", "substg size"])
    if how == "stream size":
        # Not a whole number of entries, or more than the stream holds.
        size = rnd.choice([e[4] - 5, e[4] + 16, e[4] * 4, 8, 31])
        struct.pack_into("<Q", c.d, e[0] + 120, max(0, size))
        return "properties %s" % how
    if how == "substg size":
        subs = [s for s in c.streams() if s[1].startswith("__substg1.0_")]
        if not subs:
            return "no value stream"
        s = rnd.choice(subs)
        struct.pack_into("<Q", c.d, s[0] + 120, rnd.choice([s[4] + 1, s[4] * 3 + 100, 0x7FFFFFFF, 1]))
        return "value stream %s size" % s[1]
    offsets = c.stream_offsets(e)
    # Entries start after the header: 32 at the top, 24 in an attached item,
    # 8 elsewhere (24 and 8 leave the same alignment).
    header = 32 if len(offsets) % 16 == 0 else 8
    entries = [header + 16 * i for i in range((len(offsets) - header) // 16)]
    if not entries:
        return "no property"
    first = rnd.choice(entries)
    if how == "tag":
        kind = rnd.choice([0x001E, 0x001F, 0x0102, 0x000D, 0x0003, 0x0040, 0x1102, 0xFFFF])
        where = offsets[first:first + 2]
        for i, b in enumerate(struct.pack("<H", kind)):
            if i < len(where):
                c.d[where[i]] = b
        return "property tag type %04x" % kind
    value = rnd.choice([0, 1, 0x7FFFFFFF, 0xFFFFFFFF, 0x10000, 65535])
    for i, b in enumerate(struct.pack("<I", value)):
        if first + 8 + i < len(offsets):
            c.d[offsets[first + 8 + i]] = b
    return "property value size %d" % value


def break_header(c, rnd):
    field = rnd.choice(["cutoff", "cutoff", "shift", "minishift", "nfat", "dirstart", "minifat", "difat"])
    if field == "cutoff":
        c.put32(56, rnd.choice([0, 1, 64, 0xFFFFFFFF]))
    elif field == "shift":
        struct.pack_into("<H", c.d, 30, rnd.choice([7, 10, 12, 16, 0]))
    elif field == "minishift":
        struct.pack_into("<H", c.d, 32, rnd.choice([0, 5, 9, 12]))
    elif field == "nfat":
        c.put32(44, rnd.choice([0, 2, 110, 0xFFFFFFFF]))
    elif field == "dirstart":
        c.put32(48, rnd.choice([END, FREE, len(c.fat) + 3, 0]))
    elif field == "minifat":
        c.put32(60, rnd.choice([END, len(c.fat) + 3, c.dirstart]))
    else:
        c.put32(76 + 4 * rnd.randrange(4), rnd.choice([FREE, END, 1 << 20, c.dirstart]))
    return "header " + field


FAULTS = [break_chain, break_chain, break_entry, break_entry, grow_stream, grow_stream, break_properties,
          break_properties, break_header]


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    source, dest = sys.argv[1], sys.argv[2]
    variants = int(sys.argv[3]) if len(sys.argv) > 3 else 8
    os.makedirs(dest, exist_ok=True)
    rnd = random.Random(27)
    written = 0
    for folder, _, files in sorted(os.walk(source)):
        for name in sorted(files):
            if not name.lower().endswith(".msg"):
                continue
            path = os.path.join(folder, name)
            data = open(path, "rb").read()
            if len(data) > 1 << 20:  # the run's -max_len
                continue
            stem = os.path.relpath(path, source).replace("/", "_").replace(" ", "_")
            for v in range(variants):
                try:
                    c = Cfb(data)
                except (ValueError, struct.error, IndexError):
                    break
                done = [rnd.choice(FAULTS)(c, rnd) for _ in range(rnd.choice([1, 1, 2]))]
                with open(os.path.join(dest, "%s.%d" % (stem, v)), "wb") as f:
                    f.write(c.d)
                written += 1
                if os.environ.get("VERBOSE"):
                    print(stem, v, "; ".join(done))
    print("wrote %d damaged items into %s" % (written, dest))


if __name__ == "__main__":
    main()
