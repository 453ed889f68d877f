#!/usr/bin/env python3
"""Checks that an executable carries the page set: every file of pages.rc as an HTML resource (type 23)
under its upper-case name, byte for byte, and no other HTML resource.

    resources_check.py <executable> <pages.rc>
"""
import os
import re
import struct
import sys

RT_HTML = 23


class PeResources:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        sections, optional_size = struct.unpack_from("<2xH12xH", data, pe + 4)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        directories = optional + (96 if magic == 0x10B else 112)
        self.root, _ = struct.unpack_from("<II", data, directories + 2 * 8)
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            virtual_size, address, raw_size, raw_offset = struct.unpack_from("<IIII", data, table + i * 40 + 8)
            self.sections.append((address, max(virtual_size, raw_size), raw_offset))
        if not self.root:
            raise ValueError("no resources")

    def offset(self, rva):
        for address, size, raw in self.sections:
            if address <= rva < address + size:
                return raw + rva - address
        raise ValueError("address outside every section: %#x" % rva)

    def entries(self, directory_rva):
        base = self.offset(directory_rva)
        named, numbered = struct.unpack_from("<12xHH", self.data, base)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", self.data, base + 16 + i * 8)
            if name & 0x80000000:
                at = self.offset(self.root + (name & 0x7FFFFFFF))
                length = struct.unpack_from("<H", self.data, at)[0]
                key = self.data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
            else:
                key = name
            yield key, target

    def html(self):
        """Resource name -> bytes (first language) of every type 23 resource."""
        result = {}
        for kind, target in self.entries(self.root):
            if kind != RT_HTML:
                continue
            for name, name_target in self.entries(self.root + (target & 0x7FFFFFFF)):
                languages = list(self.entries(self.root + (name_target & 0x7FFFFFFF)))
                data_rva, size = struct.unpack_from("<II", self.data, self.offset(self.root + languages[0][1]))
                start = self.offset(data_rva)
                result[name] = self.data[start:start + size]
        return result


def main():
    executable, rc = sys.argv[1], sys.argv[2]
    with open(executable, "rb") as f:
        carried = PeResources(f.read()).html()
    expected = {}
    with open(rc, encoding="utf-8") as f:
        for line in f:
            match = re.match(r'^([A-Z0-9_.]+)\s+23\s+"([^"]+)"\s*$', line)
            if match:
                with open(os.path.join(os.path.dirname(rc), match.group(2)), "rb") as page_file:
                    expected[match.group(1)] = page_file.read()
    faults = []
    for name in sorted(set(expected) | set(carried)):
        if name not in carried:
            faults.append("missing: " + name)
        elif name not in expected:
            faults.append("not in pages.rc: " + str(name))
        elif carried[name] != expected[name]:
            faults.append("differs: %s (%d bytes, file %d)" % (name, len(carried[name]), len(expected[name])))
    for fault in faults:
        print(fault)
    print("%d HTML resources in %s, %d files in pages.rc, %d faults"
          % (len(carried), os.path.basename(executable), len(expected), len(faults)))
    return 1 if faults or not expected else 0


if __name__ == "__main__":
    sys.exit(main())
