#!/usr/bin/env python3
"""Lists the chunks of PNG files and fails when one carries a colour profile or gamma.

A PNG with gAMA, cHRM, sRGB or iCCP loads into a QImage with a colour space, which the pixels a
widget grab gives do not have, so comparisons between the two fail. The panel's artwork must carry
none of them.

    tools/check-png-chunks.py assets/panel/*.png
"""
import struct
import sys

COLOUR_CHUNKS = {b"gAMA", b"cHRM", b"sRGB", b"iCCP"}
SIGNATURE = b"\x89PNG\r\n\x1a\n"


def chunks(path):
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(SIGNATURE):
        raise ValueError("not a PNG file")
    at = len(SIGNATURE)
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        yield kind
        at += 12 + length
        if kind == b"IEND":
            return
    raise ValueError("truncated")


def main(paths):
    bad = 0
    for path in paths:
        try:
            kinds = list(chunks(path))
        except (OSError, ValueError) as e:
            print(f"{path}: {e}")
            bad += 1
            continue
        found = sorted(k.decode() for k in set(kinds) & COLOUR_CHUNKS)
        names = " ".join(k.decode() for k in kinds)
        print(f"{path}: {names}" + (f"  <- colour chunks: {', '.join(found)}" if found else ""))
        bad += bool(found)
    return 1 if bad else 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__.strip())
        sys.exit(2)
    sys.exit(main(sys.argv[1:]))
