"""Prints "r,g,b" for each "x,y" given of an X window dump of 32 bits per pixel in direct colour
(as xwd writes it), and a digest of the pixels for each "x,y,w,h" area:
xwd_pixels.py <file.xwd> <x,y | x,y,w,h>..."""
import hashlib
import struct
import sys


def main():
    data = open(sys.argv[1], "rb").read()
    header = struct.unpack(">25I", data[:100])
    header_size, version, width, height = header[0], header[1], header[4], header[5]
    byte_order, bits, line = header[7], header[11], header[12]
    masks, colours = header[14:17], header[19]
    if version != 7 or bits != 32 or masks != (0xFF0000, 0xFF00, 0xFF):
        sys.exit("unsupported window dump")
    pixels = header_size + colours * 12
    def rgb(x, y):
        if not (0 <= x < width and 0 <= y < height):
            sys.exit(f"{x},{y} lies outside the {width}x{height} dump")
        at = pixels + y * line + x * 4
        value = struct.unpack("<I" if byte_order == 0 else ">I", data[at:at + 4])[0]
        return (value >> 16) & 255, (value >> 8) & 255, value & 255

    for arg in sys.argv[2:]:
        v = [int(n) for n in arg.split(",")]
        if len(v) == 2:
            print("%d,%d,%d" % rgb(*v))
        else:
            digest = hashlib.sha256()
            for y in range(v[1], v[1] + v[3]):
                for x in range(v[0], v[0] + v[2]):
                    digest.update(bytes(rgb(x, y)))
            print(digest.hexdigest())


main()
