#!/usr/bin/env python3
"""Reads an installer-mode presets list with Python's own plistlib.

  installer_list_checker.py FILE EXPECTED_JSON
Exit status 0 when FILE is an XML property list equal to EXPECTED_JSON.
"""
import json
import plistlib
import sys

with open(sys.argv[1], "rb") as f:
    head = f.read(6)
    f.seek(0)
    if head == b"bplist":
        sys.exit("not an XML property list")
    found = plistlib.load(f, fmt=plistlib.FMT_XML)
expected = json.loads(sys.argv[2])
if found != expected:
    sys.exit("found %r, expected %r" % (found, expected))
