#!/usr/bin/python3
"""Reads the version resource of Windows plug-in libraries with a PE reader and
checks it against plugin/version.h; prints what it read.
Usage: check_version_resource.py VERSION_H DLL...   (Debian's python3 with python3-pefile)"""
import os
import re
import sys

import pefile


def version_of(header):
    with open(header, encoding="utf-8") as f:
        match = re.search(r'^#define NORVANE_LINK_VERSION "([0-9]+\.[0-9]+\.[0-9]+)"$', f.read(), re.M)
    if not match:
        sys.exit("FAIL: no version in " + header)
    return match.group(1)


def read_resource(path):
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    strings = {}
    for info in getattr(pe, "FileInfo", None) or []:
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    fixed = pe.VS_FIXEDFILEINFO[0] if getattr(pe, "VS_FIXEDFILEINFO", None) else None
    return strings, fixed


def main():
    version = version_of(sys.argv[1])
    numbers = [int(n) for n in version.split(".")] + [0]
    failed = False
    for path in sys.argv[2:]:
        name = os.path.basename(path)
        strings, fixed = read_resource(path)
        print(name + ":")
        for key in sorted(strings):
            print("  %s = %s" % (key, strings[key]))
        expected = {
            "FileVersion": version,
            "ProductVersion": version,
            "ProductName": "Norvane [LINK]",
            "CompanyName": "Norvane",
            "OriginalFilename": name,
        }
        problems = ["%s is %r, not %r" % (k, strings.get(k), v) for k, v in expected.items() if strings.get(k) != v]
        if not strings.get("FileDescription"):
            problems.append("no FileDescription")
        if fixed is None:
            problems.append("no fixed file information")
        else:
            got = [fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF, fixed.FileVersionLS >> 16,
                   fixed.FileVersionLS & 0xFFFF]
            print("  (fixed) FileVersion = %s" % ".".join(map(str, got)))
            if got != numbers:
                problems.append("fixed FileVersion is %s" % got)
        for problem in problems:
            print("FAIL: %s: %s" % (name, problem))
        failed = failed or bool(problems)
    sys.exit(1 if failed else 0)


main()
