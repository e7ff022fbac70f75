#!/usr/bin/python3
"""Independent fixture writer for the MP4/JPEG metadata readers.

Takes MP4 files made by the ffmpeg command line and patches into them what a camera writes: the
spherical-video XML with the camera's own elements in a track's "uuid" box, the first-frame time
in the movie header's reserved bytes (version 0 or 1 header), the movie user-data texts, a text
block near the end of the file, an empty user-data box, a box with a 64-bit size, a segment index
("sidx") without movie fragments. Writes small JPEG files with EXIF (TIFF IFD) and XMP segments.
Also dumps an MP4's boxes and chunk offsets as JSON, so tests can compare two files without the
program's own reader.

Standard library only; it shares no code with the program.
"""
import argparse
import json
import struct
import sys

SPHERICAL_UUID = bytes.fromhex("ffcc8263f8554a938814587a02521fdd")
CONTAINERS = {b"moov", b"trak", b"mdia", b"minf", b"stbl", b"edts", b"dinf"}


class Box:
    def __init__(self, kind, payload=b"", children=None, large=False):
        self.kind = kind
        self.payload = payload          # leaf payload (containers: none)
        self.children = children        # None for a leaf
        self.large = large              # written with a 64-bit size

    def body(self):
        if self.children is None:
            return self.payload
        return b"".join(c.encode() for c in self.children)

    def encode(self):
        body = self.body()
        if self.large or len(body) + 8 > 0xFFFFFFFF:
            return struct.pack(">I4sQ", 1, self.kind, len(body) + 16) + body
        return struct.pack(">I4s", len(body) + 8, self.kind) + body


def parse(data, start, end, depth=0):
    boxes = []
    at = start
    while at + 8 <= end:
        size, kind = struct.unpack_from(">I4s", data, at)
        header = 8
        large = False
        if size == 1:
            size = struct.unpack_from(">Q", data, at + 8)[0]
            header = 16
            large = True
        elif size == 0:
            size = end - at
        if size < header or at + size > end:
            raise ValueError("bad box %r at %d" % (kind, at))
        if kind in CONTAINERS and depth < 16:
            box = Box(kind, children=parse(data, at + header, at + size, depth + 1), large=large)
        else:
            box = Box(kind, payload=data[at + header:at + size], large=large)
        boxes.append(box)
        at += size
    if at != end:
        raise ValueError("trailing bytes at %d" % at)
    return boxes


def find(boxes, kind):
    return [b for b in boxes if b.kind == kind]


def walk(boxes):
    for b in boxes:
        yield b
        if b.children is not None:
            yield from walk(b.children)


def handler(trak):
    for mdia in find(trak.children, b"mdia"):
        for hdlr in find(mdia.children, b"hdlr"):
            return hdlr.payload[8:12].decode("latin-1")
    return ""


def shift_chunk_offsets(boxes, delta):
    for b in walk(boxes):
        if b.kind == b"stco":
            count = struct.unpack_from(">I", b.payload, 4)[0]
            vals = struct.unpack_from(">%dI" % count, b.payload, 8)
            b.payload = b.payload[:8] + struct.pack(">%dI" % count, *[(v + delta) for v in vals])
        elif b.kind == b"co64":
            count = struct.unpack_from(">I", b.payload, 4)[0]
            vals = struct.unpack_from(">%dQ" % count, b.payload, 8)
            b.payload = b.payload[:8] + struct.pack(">%dQ" % count, *[(v + delta) for v in vals])


def text_atom(kind, text):
    raw = text.encode("utf-8") + b"\0"
    return struct.pack(">I4sHH", 12 + len(raw), kind, len(raw), 0) + raw


def patch(args):
    data = open(args.input, "rb").read()
    top = parse(data, 0, len(data))
    moov = find(top, b"moov")[0]
    old_mdat_payload = None
    at = 0
    for b in top:
        if b.kind == b"mdat":
            old_mdat_payload = at + (16 if b.large else 8)
            break
        at += len(b.encode())

    mvhd = find(moov.children, b"mvhd")[0]
    p = mvhd.payload
    if args.mvhd_v1 and p[0] == 0:
        # Version 0 -> 1: the times and the duration become 64-bit.
        ctime, mtime, scale, dur = struct.unpack_from(">IIII", p, 4)
        rest = p[20:]                  # rate, volume, reserved..., matrix, pre-defined, next id
        p = b"\x01" + p[1:4] + struct.pack(">QQIQ", ctime, mtime, scale, dur) + rest
    if args.first_frame_us is not None:
        off = 28 if p[0] == 0 else 40
        p = p[:off] + struct.pack(">q", args.first_frame_us) + p[off + 8:]
    mvhd.payload = p

    if args.udta is not None or args.empty_udta:
        moov.children = [c for c in moov.children if c.kind != b"udta"]
    if args.empty_udta:
        # An empty user-data box before the tracks: its siblings after it must survive.
        idx = [i for i, c in enumerate(moov.children) if c.kind == b"mvhd"][0] + 1
        moov.children.insert(idx, Box(b"udta", payload=b""))
    if args.udta is not None:
        make, model, artist, firmware = (args.udta.split("|") + ["", "", "", ""])[:4]
        atoms = text_atom(b"\xa9mak", make) + text_atom(b"\xa9mod", model)
        if artist:
            atoms += text_atom(b"\xa9ART", artist)
        fw = firmware.encode()[:9]
        atoms += struct.pack(">I4s", 18, b"FIRM") + fw + b"\0" * (10 - len(fw))
        moov.children.append(Box(b"udta", payload=atoms))

    traks = find(moov.children, b"trak")
    for item in args.track_xml or []:
        index, path = item.split(":", 1)
        xml = open(path, "rb").read()
        traks[int(index)].children.append(Box(b"uuid", payload=SPHERICAL_UUID + xml + b"\0"))

    if args.large_free:
        moov.children.append(Box(b"free", payload=b"\0" * 8, large=True))

    if args.sidx:
        # A segment index without movie fragments: one reference covering the first media-data
        # box, which follows the index directly (first offset 0), in the first track's time scale.
        mdhd = [b for b in walk(traks[0].children) if b.kind == b"mdhd"][0].payload
        if mdhd[0] == 0:
            scale, duration = struct.unpack_from(">II", mdhd, 12)
        else:
            scale, duration = struct.unpack_from(">IQ", mdhd, 20)
        idx = [i for i, b in enumerate(top) if b.kind == b"mdat"][0]
        size = len(top[idx].encode())
        sidx = struct.pack(">IIIIIHH", 0, 1, scale, 0, 0, 0, 1)
        assert size < 1 << 31  # the top bit is the reference type
        sidx += struct.pack(">III", size, duration, 0x90000000)  # starts with a SAP of type 1
        top.insert(idx, Box(b"sidx", payload=sidx))

    tail = b""
    if args.tail_text:
        # A free box at the very end, padded so the text lies in the last 25,000 bytes of a file
        # that is longer than that.
        text = open(args.tail_text, "rb").read()
        tail = Box(b"free", payload=b"\0" * 26000 + text + b"\0" * 64).encode()

    out = []
    pos = 0
    new_mdat_payload = None
    # First pass to learn the new media-data offset, then shift the chunk offsets by the move.
    for b in top:
        if b.kind == b"mdat" and new_mdat_payload is None:
            new_mdat_payload = pos + (16 if b.large else 8)
        pos += len(b.encode())
    if new_mdat_payload != old_mdat_payload:
        shift_chunk_offsets(top, new_mdat_payload - old_mdat_payload)
    for b in top:
        out.append(b.encode())
    open(args.output, "wb").write(b"".join(out) + tail)


def dump(args):
    data = open(args.input, "rb").read()
    top = parse(data, 0, len(data))
    result = {"top": [b.kind.decode("latin-1") for b in top], "tracks": [], "chunk_offsets": []}
    for b in walk(top):
        if b.kind in (b"stco", b"co64"):
            count = struct.unpack_from(">I", b.payload, 4)[0]
            fmt = ">%dI" % count if b.kind == b"stco" else ">%dQ" % count
            result["chunk_offsets"].append(list(struct.unpack_from(fmt, b.payload, 8)))
    moov = find(top, b"moov")[0]
    for trak in find(moov.children, b"trak"):
        t = {"handler": handler(trak), "uuid": [], "sa3d": []}
        for u in find(trak.children, b"uuid"):
            if u.payload[:16] == SPHERICAL_UUID:
                t["uuid"].append(u.payload[16:].split(b"\0")[0].decode("utf-8"))
        for b in walk(trak.children):
            if b.kind == b"stsd":
                # stsd: version/flags, count, then sample entries; an mp4a entry holds 28 bytes of
                # description before its child boxes.
                entry_at = 8
                size, kind = struct.unpack_from(">I4s", b.payload, entry_at)
                if kind == b"mp4a":
                    inner = b.payload[entry_at + 8 + 28:entry_at + size]
                    i = 0
                    while i + 8 <= len(inner):
                        s, k = struct.unpack_from(">I4s", inner, i)
                        if k == b"SA3D":
                            t["sa3d"].append(inner[i + 8:i + s].hex())
                        i += max(s, 8)
        result["tracks"].append(t)
    udta = find(moov.children, b"udta")
    result["udta"] = [u.payload.hex() for u in udta]
    json.dump(result, sys.stdout, indent=1)
    print()


# ---------------------------------------------------------------------------------------------
# JPEG

def tiff_exif(tags0, tags_exif):
    """A little-endian TIFF structure with IFD0 and an EXIF sub-IFD; ASCII and LONG values."""
    def ifd(entries, base, next_ifd=0):
        # entries: list of (tag, type, count, value_bytes)
        head = struct.pack("<H", len(entries))
        data_at = base + 2 + 12 * len(entries) + 4
        body = b""
        extra = b""
        for tag, typ, count, value in sorted(entries):
            if len(value) <= 4:
                body += struct.pack("<HHI", tag, typ, count) + value.ljust(4, b"\0")
            else:
                body += struct.pack("<HHII", tag, typ, count, data_at + len(extra))
                extra += value
                if len(extra) % 2:
                    extra += b"\0"
        return head + body + struct.pack("<I", next_ifd) + extra

    def entries(tags):
        out = []
        for tag, value in tags.items():
            if isinstance(value, int):
                out.append((tag, 4, 1, struct.pack("<I", value)))
            else:
                raw = value.encode() + b"\0"
                out.append((tag, 2, len(raw), raw))
        return out

    e0 = entries(tags0)
    ee = entries(tags_exif)
    # IFD0 at 8; its size decides where the EXIF IFD goes.
    probe = ifd(e0 + [(0x8769, 4, 1, b"\0\0\0\0")], 8)
    exif_at = 8 + len(probe)
    ifd0 = ifd(e0 + [(0x8769, 4, 1, struct.pack("<I", exif_at))], 8)
    return b"II*\0" + struct.pack("<I", 8) + ifd0 + ifd(ee, exif_at)


def segment(marker, payload, length=None):
    if length is None:
        length = len(payload) + 2
    return bytes([0xFF, marker]) + struct.pack(">H", length) + payload


def jpeg(args):
    parts = [b"\xff\xd8"]
    parts.append(segment(0xE0, b"JFIF\0\x01\x01\0\0\x01\0\x01\0\0"))
    if args.bad_length is not None:
        parts.append(bytes([0xFF, 0xE1]) + struct.pack(">H", args.bad_length) + b"Exif")
    if args.exif:
        kv = dict(item.split("=", 1) for item in args.exif)
        tags0 = {}
        tags_exif = {}
        names0 = {"make": 0x010F, "model": 0x0110, "software": 0x0131, "artist": 0x013B, "datetime": 0x0132,
                  "width": 0x0100, "height": 0x0101}
        names_exif = {"original": 0x9003, "digitized": 0x9004, "pixelx": 0xA002, "pixely": 0xA003}
        for k, v in kv.items():
            value = int(v) if k in ("width", "height", "pixelx", "pixely") else v
            if k in names0:
                tags0[names0[k]] = value
            else:
                tags_exif[names_exif[k]] = value
        parts.append(segment(0xE1, b"Exif\0\0" + tiff_exif(tags0, tags_exif)))
    if args.dqt_before_xmp:
        parts.append(segment(0xDB, b"\0" + bytes(range(64))))
    if args.xmp is not None:
        attrs = "".join(' GPano:%s="%s"' % tuple(item.split("=", 1)) for item in args.xmp)
        packet = ('<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>'
                  '<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF '
                  'xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
                  '<rdf:Description rdf:about="" xmlns:GPano="http://ns.google.com/photos/1.0/panorama/"%s/>'
                  '</rdf:RDF></x:xmpmeta><?xpacket end="w"?>' % attrs)
        parts.append(segment(0xE1, b"http://ns.adobe.com/xap/1.0/\0" + packet.encode()))
    # A minimal baseline frame: enough for exiftool and exiv2 to accept the file.
    parts.append(segment(0xDB, b"\0" + bytes([1] * 64)))
    parts.append(segment(0xC0, struct.pack(">BHHB", 8, 8, 8, 1) + b"\x01\x11\x00"))
    parts.append(segment(0xC4, b"\x00" + bytes([0, 1] + [0] * 14) + b"\x00"))
    parts.append(segment(0xC4, b"\x10" + bytes([0, 1] + [0] * 14) + b"\x00"))
    parts.append(segment(0xDA, b"\x01\x01\x00\x00\x3f\x00"))
    parts.append(b"\x00\x00\x00\x00\xff\xd9")
    data = b"".join(parts)
    if args.cut is not None:
        data = data[:args.cut]
    open(args.output, "wb").write(data)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = ap.add_subparsers(dest="cmd", required=True)
    p = sub.add_parser("patch", help="patch camera metadata into an MP4")
    p.add_argument("input")
    p.add_argument("output")
    p.add_argument("--first-frame-us", type=int)
    p.add_argument("--mvhd-v1", action="store_true")
    p.add_argument("--udta", help="make|model|artist|firmware")
    p.add_argument("--empty-udta", action="store_true")
    p.add_argument("--track-xml", action="append", help="TRACK:FILE spherical XML for track index")
    p.add_argument("--tail-text", help="file whose text goes into a free box at the end")
    p.add_argument("--large-free", action="store_true", help="add a free box with a 64-bit size")
    p.add_argument("--sidx", action="store_true", help="add a segment index before the media data")
    p.set_defaults(func=patch)
    d = sub.add_parser("dump", help="print boxes, chunk offsets, spherical XML and SA3D as JSON")
    d.add_argument("input")
    d.set_defaults(func=dump)
    j = sub.add_parser("jpeg", help="write a small JPEG with EXIF and XMP")
    j.add_argument("output")
    j.add_argument("--exif", action="append", help="key=value: make model software artist datetime "
                   "original digitized width height pixelx pixely")
    j.add_argument("--xmp", action="append", help="GPano attribute key=value")
    j.add_argument("--dqt-before-xmp", action="store_true")
    j.add_argument("--bad-length", type=int, help="an APP1 segment with this length field first")
    j.add_argument("--cut", type=int, help="keep only this many bytes")
    j.set_defaults(func=jpeg)
    args = ap.parse_args()
    args.func(args)


if __name__ == "__main__":
    main()
