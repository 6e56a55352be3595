#!/usr/bin/env python3
"""Independent checks of our property lists with Python's own plistlib.

  plist_checker.py check-values FILE    FILE must hold exactly EXPECTED_VALUES
  plist_checker.py check-archive FILE   FILE must be the keyed archive of the test graph
  plist_checker.py make-archive FILE    writes a keyed archive built here by hand
Exit status 0 on success; a message on standard error otherwise.
"""
import datetime
import math
import plistlib
import sys

EXPECTED_VALUES = {
    "bool": True,
    "small": 7,
    "wide": 70000,
    "negative": -5,
    "unsigned": 2**64 - 1,
    "half": 0.5,
    "tenth": 0.1,
    "ascii": "plain",
    "unicode": "Grüße 😀",
    "data": bytes(range(20)),
    "date": datetime.datetime(2001, 1, 1) + datetime.timedelta(seconds=86400.5),
    "list": [1, [2, "x"], {}],
    "uid": plistlib.UID(300),
}


def fail(message):
    sys.stderr.write(message + "\n")
    sys.exit(1)


def check_values(path):
    with open(path, "rb") as f:
        raw = f.read()
    value = plistlib.loads(raw, fmt=plistlib.FMT_BINARY)
    if list(value.keys()) != list(EXPECTED_VALUES.keys()):
        fail("keys differ: %r" % list(value.keys()))
    for key, expected in EXPECTED_VALUES.items():
        got = value[key]
        if type(got) is not type(expected) or got != expected:
            fail("%s: got %r, expected %r" % (key, got, expected))


def check_archive(path):
    with open(path, "rb") as f:
        archive = plistlib.loads(f.read(), fmt=plistlib.FMT_BINARY)
    if archive.get("$archiver") != "NSKeyedArchiver" or archive.get("$version") != 100000:
        fail("bad header: %r" % {k: archive.get(k) for k in ("$archiver", "$version")})
    objects = archive["$objects"]
    if objects[0] != "$null":
        fail("$objects does not start with $null")

    def deref(uid):
        if not isinstance(uid, plistlib.UID):
            fail("expected a UID, got %r" % (uid,))
        return objects[uid.data]

    def classname(obj):
        return deref(obj["$class"])["$classname"]

    layer = deref(archive["$top"]["root"])
    if classname(layer) != "TestLayer":
        fail("root class %r" % classname(layer))
    if deref(layer["$class"])["$classes"] != ["TestLayer", "TestNode", "NSObject"]:
        fail("class hierarchy %r" % deref(layer["$class"])["$classes"])
    if layer["_enabled"] is not True or layer["_orientation"] != 6:
        fail("scalars %r" % layer)
    if layer["_originalSize"] != "{640, 480.5}":
        fail("size %r" % layer["_originalSize"])
    if layer["_cropRect"] != "{{0, 0}, {3.5, 4}}":
        fail("rect %r" % layer["_cropRect"])
    if deref(layer["_name"]) != "Ébauche":
        fail("name %r" % deref(layer["_name"]))
    if deref(layer["_presetHash"]) != 2**64 - 1:
        fail("hash %r" % deref(layer["_presetHash"]))
    params = deref(layer["_parameters"])
    if classname(params) != "NSArray" or len(params["NS.objects"]) != 3:
        fail("parameter list %r" % params)
    first = deref(params["NS.objects"][0])
    if classname(first) != "TestParameter" or deref(first["_identifier"]) != "TestEffect_amount":
        fail("first parameter %r" % first)
    if not math.isclose(first["_value"], 0.25) or first["_minValue"] != -1.0:
        fail("first parameter numbers %r" % first)
    # The same parameter object is referenced twice and stored once.
    if params["NS.objects"][0] != params["NS.objects"][2]:
        fail("shared parameter stored twice")
    if layer["_best"] != params["NS.objects"][0]:
        fail("shared parameter has another UID under _best")


def make_archive(path):
    UID = plistlib.UID
    objects = [
        "$null",
        # 1: the root controller
        {"$class": UID(2), "_layers": UID(3), "_orientation": 3, "_presetHash": UID(8),
         "_name": UID(9), "_title": UID(10), "_size": "{12,34}", "_sizeRef": UID(12),
         "_blob": UID(13), "_info": UID(15), "_ratio": 0.75, "_dial": 2.5},
        {"$classname": "TestLayer", "$classes": ["TestLayer", "TestNode", "NSObject"]},
        # 3: a mutable array of arrays
        {"$class": UID(4), "NS.objects": [UID(5), UID(6)]},
        {"$classname": "NSMutableArray", "$classes": ["NSMutableArray", "NSArray", "NSObject"]},
        {"$class": UID(7), "NS.objects": [UID(11), UID(9)]},
        {"$class": UID(7), "NS.objects": []},
        {"$classname": "NSArray", "$classes": ["NSArray", "NSObject"]},
        2**64 - 1,  # 8: written by plistlib as a 16-byte integer
        "Προεπιλογή ✓",  # 9: UTF-16
        {"$class": UID(14), "NS.string": "mutable text"},  # 10
        42,  # 11
        "{{1, 2}, {3, 4}}",  # 12
        {"$class": UID(16), "NS.data": b"\x00\x01\x02"},  # 13
        {"$classname": "NSMutableString", "$classes": ["NSMutableString", "NSString", "NSObject"]},
        {"$class": UID(17), "NS.keys": [UID(18)], "NS.objects": [UID(11)]},  # 15
        {"$classname": "NSMutableData", "$classes": ["NSMutableData", "NSData", "NSObject"]},
        {"$classname": "NSMutableDictionary", "$classes": ["NSMutableDictionary", "NSDictionary", "NSObject"]},
        "answer",  # 18
    ]
    archive = {"$version": 100000, "$archiver": "NSKeyedArchiver", "$top": {"root": UID(1)}, "$objects": objects}
    with open(path, "wb") as f:
        plistlib.dump(archive, f, fmt=plistlib.FMT_BINARY)


def main():
    if len(sys.argv) != 3:
        fail(__doc__)
    mode, path = sys.argv[1], sys.argv[2]
    {"check-values": check_values, "check-archive": check_archive, "make-archive": make_archive}.get(
        mode, lambda _: fail("unknown mode " + mode))(path)


if __name__ == "__main__":
    main()
