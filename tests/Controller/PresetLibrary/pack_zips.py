#!/usr/bin/python3
"""Writes zip archives for the pack tests, hostile ones included.

    pack_zips.py OUT.zip SPEC.json [OUT2.zip SPEC2.json ...]

SPEC is a list of entries: {"name": ..., and one of "text" (its bytes), "file" (a path whose
bytes it takes), "zeros" (that many zero bytes, deflated), "link" (a symbolic link to that
target)}; "claim" makes the directory and local header state that inflated size instead;
"encrypt" marks the entry as encrypted (its bytes stay plain).
"""
import json
import struct
import sys
import warnings
import zipfile


def write(out, entries):
    warnings.simplefilter("ignore")  # repeated names are made on purpose
    claims = {}
    encrypted = set()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for entry in entries:
            name = entry["name"]
            if "link" in entry:
                info = zipfile.ZipInfo(name)
                info.create_system = 3
                info.external_attr = (0o120777 << 16)
                archive.writestr(info, entry["link"])
            elif "zeros" in entry:
                info = zipfile.ZipInfo(name)
                info.compress_type = zipfile.ZIP_DEFLATED
                with archive.open(info, "w") as stream:
                    left = entry["zeros"]
                    block = bytes(1 << 20)
                    while left > 0:
                        stream.write(block[: min(left, len(block))])
                        left -= len(block)
            elif "file" in entry:
                archive.write(entry["file"], name)
            else:
                archive.writestr(name, entry.get("text", ""))
            if "claim" in entry:
                claims[name.encode()] = entry["claim"]
            if entry.get("encrypt"):
                encrypted.add(name.encode())
    if claims or encrypted:
        data = bytearray(open(out, "rb").read())
        for signature, size_offset, name_offset in ((b"PK\x03\x04", 22, 30), (b"PK\x01\x02", 24, 46)):
            at = data.find(signature)
            while at >= 0:
                length_offset = 26 if signature == b"PK\x03\x04" else 28
                (length,) = struct.unpack_from("<H", data, at + length_offset)
                name = bytes(data[at + name_offset: at + name_offset + length])
                if name in claims:
                    struct.pack_into("<I", data, at + size_offset, claims[name])
                if name in encrypted:
                    flag_offset = 6 if signature == b"PK\x03\x04" else 8
                    (flags,) = struct.unpack_from("<H", data, at + flag_offset)
                    struct.pack_into("<H", data, at + flag_offset, flags | 1)
                at = data.find(signature, at + 4)
        open(out, "wb").write(data)


if __name__ == "__main__":
    for out, spec in zip(sys.argv[1::2], sys.argv[2::2]):
        write(out, json.load(open(spec)))
