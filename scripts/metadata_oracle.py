"""exiftool as the oracle of the metadata road: its reading of a source held
against its reading of a result, value by value. Shared by scripts/fuzz-metadata
(mutants through the three programs) and tests/metadata/check_values.py (real
camera blocks through the batch, in CI).

exiftool reads every file with -j -G0:1 -a -s -n -u -b (maker's notes and
unknown tags included, numbers as numbers, binary values whole, as base64);
a file's reading is {(family 0, family 1, tag): [values]}. A file's comment
(a JPEG's COM segment, a PNG's Comment text) reads as ("Comment", "Comment",
"Comment") whatever the format. Every value of the source is compared, of
every family, but for the file's own families (NOT_COMPARED): a value the
result lost or changed, or one the result has that the source had not
(invented), is a loss unless it is one of what the programs change on purpose
(EXCUSED, by family 1 and tag: the one list of them) or a line of the run says
why (explained), each line excusing only what it names.
"""

import json
import os
import subprocess

EXIFTOOL = ["exiftool", "-j", "-G0:1", "-a", "-s", "-n", "-u", "-b", "-q", "-q", "-m"]

# Families that describe the file itself and what its encoder wrote (its
# layout, its JFIF and Adobe segments, an ISO-BMFF container's boxes, the
# colour profile the program writes, exiftool's own notes): a result's own, never compared. A comment
# in them is compared as the file's comment (above).
NOT_COMPARED = {"ExifTool", "File", "System", "Composite", "JFIF", "JFXX", "PNG", "RIFF", "ICC_Profile", "APP14",
                "Adobe", "QuickTime"}

ALL = "every tag"
# What a result may say otherwise than its source, by exiftool's family 1
# group and tag, listed once; each says why.
EXCUSED = {
    # Tags this program writes (orientation, software, resolution), the
    # fields a JPEG requires (chroma positioning), the TIFF layout of the
    # pixels written, and what told the source's pixels' colours (white
    # point, primaries, YCbCr coefficients), which the result's own profile
    # and encoder state.
    "IFD0": {"Orientation", "Software", "XResolution", "YResolution", "ResolutionUnit", "YCbCrPositioning",
             "YCbCrSubSampling", "YCbCrCoefficients", "WhitePoint", "PrimaryChromaticities", "ImageWidth",
             "ImageHeight", "BitsPerSample", "Compression", "PhotometricInterpretation", "StripOffsets",
             "StripByteCounts", "RowsPerStrip", "SamplesPerPixel", "PlanarConfiguration", "Predictor",
             "SubfileType", "OldSubfileType", "ExtraSamples", "SampleFormat", "TileWidth", "TileLength",
             "TileOffsets", "TileByteCounts", "FillOrder", "MinSampleValue", "MaxSampleValue"},
    # The pixels' colour space and size, and the versions and components a
    # format requires (a TIFF result has no pixel sizes or components here).
    "ExifIFD": {"ColorSpace", "ExifImageWidth", "ExifImageHeight", "ComponentsConfiguration",
                "CompressedBitsPerPixel", "ExifVersion", "FlashpixVersion"},
    # The index of the result's colour space, and the related image's.
    "InteropIFD": {"InteropIndex", "InteropVersion", "RelatedImageFileFormat", "RelatedImageWidth",
                   "RelatedImageHeight"},
    # The thumbnail, which no longer shows the photo.
    "IFD1": ALL,
    # The XMP properties of the source's pixels, orientation and thumbnail
    # (XMPPacket's stale properties), the extension's pointer, and the
    # toolkit that wrote the packet.
    "XMP-tiff": {"Orientation", "ImageWidth", "ImageHeight", "BitsPerSample", "Compression",
                 "PhotometricInterpretation", "SamplesPerPixel", "PlanarConfiguration", "YCbCrSubSampling",
                 "YCbCrPositioning", "YCbCrCoefficients", "Software", "NativeDigest"},
    "XMP-exif": {"ExifImageWidth", "ExifImageHeight", "ColorSpace", "NativeDigest"},
    "XMP-xmp": {"ThumbnailsFormat", "ThumbnailsWidth", "ThumbnailsHeight", "ThumbnailsImage"},
    "XMP-photoshop": {"ICCProfileName", "ColorMode"},
    "XMP-xmpNote": {"HasExtendedXMP"},
    "XMP-x": {"XMPToolkit"},
    # A Canon CR3's compressor of its pixels (the version its box CNCV names).
    "Canon": {"CompressorVersion"},
    # An editor's Photoshop resources other than the IPTC record (its own
    # settings, a thumbnail, the record's digest) are not carried.
    "Photoshop": ALL,
    # A multi-picture index describes the pictures behind the photo's own
    # (a preview), which no result holds.
    "MPF0": ALL, "MPImage1": ALL, "MPImage2": ALL, "MPImage3": ALL,
}

# Values exiftool gives as positions in the file (a preview inside a maker's
# note): compared as positions from the TIFF header of the file's EXIF block,
# which a note keeps wherever the block is put.
FILE_POSITION_TAGS = {"PreviewImageStart", "JpgFromRawStart", "ZoomedPreviewStart", "OtherImageStart",
                      "ThumbnailOffset"}

# A maker's note's preview: where it starts, its length and its bytes.
PREVIEW_TAGS = FILE_POSITION_TAGS | {"PreviewImageLength", "PreviewImage", "JpgFromRawLength", "JpgFromRaw",
                                     "ZoomedPreviewLength", "ZoomedPreviewImage", "OtherImageLength", "OtherImage",
                                     "ThumbnailLength", "ThumbnailImage", "PreviewImageValid"}

COMMENT = ("Comment", "Comment", "Comment")

def tiff_header_at(path):
    """Where the positions exiftool gives for a file count from: the TIFF
    header of a JPEG's first EXIF segment, a TIFF file's start; 0 for a PNG
    too; None for another kind of file."""
    try:
        data = open(path, "rb").read()
    except OSError:
        return None
    if data[:2] == b"\xff\xd8":
        at = 2
        for marker, payload in jpeg_segments(data):
            if marker == 0xE1 and payload[:6] == b"Exif\0\0":
                return at + 4 + 6
            at += 4 + len(payload)
        return None
    if data[:8] == b"\x89PNG\r\n\x1a\n":
        # exiftool counts a PNG's EXIF positions from the chunk's own header already.
        return 0
    if data[:4] in (b"II*\0", b"MM\0*"):
        return 0
    return None


def from_header(tags, path):
    """The file positions among a reading's values made positions from the TIFF header."""
    header = None
    for key, values in tags.items():
        if key[0] != "MakerNotes" or key[2] not in FILE_POSITION_TAGS:
            continue
        if header is None:
            header = tiff_header_at(path)
            if header is None:
                return
        tags[key] = [v - header if isinstance(v, int) else v for v in values]


def exiftool_readings(paths):
    """exiftool's reading of each file, or of every file of each folder:
    {absolute path: {(family0, family1, tag): [values]}}. A folder is read in
    one call; files are read a hundred to a call."""
    readings = {}
    paths = [p for p in paths if p]
    folders = [p for p in paths if os.path.isdir(p)]
    files = [p for p in paths if not os.path.isdir(p)]
    calls = [[f] for f in folders] + [files[i:i + 100] for i in range(0, len(files), 100)]
    for chunk in calls:
        r = subprocess.run(EXIFTOOL + chunk, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            docs = json.loads(r.stdout.decode(errors="replace") or "[]", object_pairs_hook=lambda pairs: pairs)
        except ValueError:
            docs = []
        for doc in docs:
            source, tags = None, {}
            for key, value in doc:
                if key == "SourceFile":
                    source = value
                    continue
                parts = key.split(":")
                fam0, tag = parts[0], parts[-1]
                fam1 = parts[1] if len(parts) == 3 else fam0
                key = COMMENT if tag == "Comment" and fam0 in ("File", "PNG") else (fam0, fam1, tag)
                tags.setdefault(key, []).append(normal(value))
            if source:
                from_header(tags, source)
                readings[os.path.abspath(source)] = tags
    return readings


def normal(value):
    """A value as compared: numbers to 7 significant digits, text without trailing blanks."""
    if isinstance(value, float):
        return float("%.7g" % value)
    if isinstance(value, str):
        return value.rstrip(" \0")
    if isinstance(value, list):
        return tuple(normal(v) for v in value)
    return value


def compared(key):
    """Whether the value is held against the source at all."""
    return key == COMMENT or key[0] not in NOT_COMPARED


def expected_change(key):
    fam0, fam1, tag = key
    # A TIFF's other images (its reduced copies, a camera file's raw data)
    # are described by its sub-directories SubIFD, SubIFD1, ...: no result
    # holds those images.
    if fam0 == "EXIF" and (fam1 == "SubIFD" or (fam1.startswith("SubIFD") and fam1[6:].isdigit())):
        return True
    excused = EXCUSED.get(fam1, ())
    return excused == ALL or tag in excused


# exiv2's groups of the EXIF directories, as exiftool names them.
EXIV2_GROUPS = {"Image": "IFD0", "Photo": "ExifIFD", "GPSInfo": "GPS", "Iop": "InteropIFD", "Thumbnail": "IFD1"}
# The directories a line "the photo's EXIF directories keep no X pointer..."
# names: the EXIF directory holds the maker's note and the interoperability
# directory's pointer.
POINTER_GROUPS = {"EXIF": ("ExifIFD", "InteropIFD", "MakerNotes"), "GPS": ("GPS",),
                  "interoperability": ("InteropIFD",), "thumbnail": ("IFD1",)}


def named_by(said, key):
    """Whether what a line says of the photo ("the photo's ...", its rest)
    names the value: a line excuses what it names and nothing else."""
    fam0, fam1, tag = key
    exif = fam0 in ("EXIF", "MakerNotes")
    if said.startswith(" metadata is left out"):
        return True
    # The whole block (left out, or only its known values kept).
    if said.startswith(" EXIF block"):
        return exif
    if said.startswith(" EXIF values are left out"):
        return exif
    if said.startswith(" EXIF directories keep no "):
        words = said[len(" EXIF directories keep no "):].split()
        if words and words[0] == "second":
            words = words[1:]
        # A preview the note points at outside the block: its position and length.
        if words[:3] == ["maker's", "note", "preview"]:
            return fam0 == "MakerNotes" and tag in PREVIEW_TAGS
        groups = POINTER_GROUPS.get(words[0] if words else "", ())
        return fam1 in groups or (fam0 == "MakerNotes" and "MakerNotes" in groups)
    if said.startswith(" maker's note"):
        return fam0 == "MakerNotes"
    if said.startswith(" XMP packet"):
        return fam0 == "XMP"
    if said.startswith(" IPTC record"):
        return fam0 == "IPTC"
    if said.startswith(" comment"):
        return key == COMMENT
    if said.startswith(" EXIF tag "):
        name = said[len(" EXIF tag "):].split(" ", 1)[0]  # "Exif.Photo.FNumber"
        parts = name.split(".")
        # Without its Make a maker's note is read under no maker's name: its
        # values stand under other groups and tags, none lost or made up.
        if name == "Exif.Image.Make" and fam0 == "MakerNotes":
            return True
        return (len(parts) == 3 and fam0 == "EXIF" and EXIV2_GROUPS.get(parts[1]) == fam1
                and parts[2].lower() == tag.lower())
    if said.startswith(" EXIF tags without a value"):
        return fam0 == "EXIF" and tag in said
    return False


def explained(key, lines):
    """Whether a line of the run says why the value is not carried, naming it."""
    for line in lines:
        # "The photo's ...", or "FILE: the photo's ..." where the line names its photo.
        line = line.replace("The photo's", "the photo's")
        if "extension of the photo's XMP packet" in line and key[0] == "XMP":
            return True
        if "the photo's" in line and named_by(line.split("the photo's", 1)[1], key):
            return True
    return False


def losses(source, mutant, result, lines, known=()):
    """What the result lost, changed or invented without a line saying so:
    [(kind, key, before, after)]. The values held against the result are
    those the mutant still reads as the source does (what the damage left;
    for a real photo the mutant is the source itself); a value the result
    has that neither had is invented. `known` holds the keys of losses
    already known and listed elsewhere, left out here."""
    found = []
    for key, values in source.items():
        if not compared(key) or expected_change(key) or mutant.get(key) != values or key in known:
            continue
        after = result.get(key)
        if after == values or explained(key, lines):
            continue
        found.append(("lost" if after is None else "changed", key, values, after))
    for key, values in result.items():
        if (not compared(key) or key in source or key in mutant or expected_change(key) or key in known
                or explained(key, lines)):
            continue
        found.append(("invented", key, None, values))
    return found


def shown(key, values):
    text = ", ".join(str(v) for v in values) if values is not None else "-"
    return "%s:%s:%s = %s" % (key[0], key[1], key[2], text[:160])


def diff_text(found):
    """The losses of one file, two lines each: the source's value, then the result's."""
    return "".join("%-8s < %s\n         > %s\n" % (kind, shown(key, before), shown(key, now))
                   for kind, key, before, now in found)


# ---------------------------------------------------------------- running the programs


def ended_by_signal(code):
    return code < 0 or code in (128 + 6, 128 + 11, 128 + 7, 128 + 8, 128 + 4)


def environment(home):
    """The programs' environment: offscreen, with settings of their own under `home`."""
    env = dict(os.environ)
    env.update({"QT_QPA_PLATFORM": "offscreen", "HOME": home, "XDG_CONFIG_HOME": home + "/config",
                "XDG_DATA_HOME": home + "/data", "XDG_CACHE_HOME": home + "/cache"})
    return env


def batch_lines(text, photos):
    """Each photo's lines of a batch run: the lines said before its progress
    line ("[i/n] file -> result") or its failure line ("quenara: file: why"),
    and every line that names its file."""
    mine = {p: [] for p in photos}
    pending = []
    for line in text.splitlines():
        done = None
        if line.startswith("[") and "] " in line and " -> " in line:
            done = line.split("] ", 1)[1].split(" -> ", 1)[0]
        else:
            for p in photos:
                if line.startswith("quenara: " + p + ": "):
                    done = p
                elif (" " + p + ": the photo's ") in line:
                    # A line of the metadata road names its photo; it comes before the photo's own line.
                    mine[p].append(line)
                    done = ""
        if done == "":
            continue
        if done in mine:
            mine[done] += pending + [line]
            pending = []
        else:
            pending.append(line)
    # What follows the last photo's line is the run's, not one photo's: each may own it.
    for p in photos:
        mine[p] += pending
    return mine


# ---------------------------------------------------------------- JPEG segments


def jpeg_segments(data):
    """The segments before a JPEG's scan: [(marker, payload)]. A segment that
    runs past the end of the bytes is handed back cut where they end."""
    out, at = [], 2
    while at + 4 <= len(data) and data[at] == 0xFF:
        marker = data[at + 1]
        if marker in (0xD9, 0xDA):
            break
        length = int.from_bytes(data[at + 2:at + 4], "big")
        if length < 2:
            break
        out.append((marker, data[at + 4:at + 2 + length]))
        at += 2 + length
    return out


def segment(marker, payload):
    return bytes([0xFF, marker]) + (len(payload) + 2).to_bytes(2, "big") + payload


def spliced(blocks, picture):
    """A photo: the metadata segments `blocks` ([(marker, payload)]) before a
    small picture's own segments (its APP0 first, its other application
    segments and comments left out)."""
    own = jpeg_segments(picture)
    at = 2 + sum(4 + len(p) for _, p in own)
    head = [segment(m, p) for m, p in own if m == 0xE0]
    rest = [segment(m, p) for m, p in own if not (0xE0 <= m <= 0xEF or m == 0xFE)]
    return b"\xff\xd8" + b"".join(head + [segment(m, p) for m, p in blocks] + rest) + picture[at:]


# ---------------------------------------------------------------- holding results from the command line


def main(argv):
    """metadata_oracle.py [--lines FILE] SOURCE RESULT...: exiftool's reading
    of each result held against its reading of the source; what a result
    lost, changed or invented without a line of FILE (the run's lines, one a
    line) is printed as a diff. Exit status 1 when any result has such a
    value or the source reads no value at all, 2 on wrong arguments."""
    import argparse
    parser = argparse.ArgumentParser(description=main.__doc__)
    parser.add_argument("--lines", help="the lines the run said, one a line")
    parser.add_argument("source")
    parser.add_argument("results", nargs="+")
    args = parser.parse_args(argv)
    lines = open(args.lines, errors="replace").read().splitlines() if args.lines else []
    paths = [os.path.abspath(p) for p in [args.source] + args.results]
    readings = exiftool_readings(paths)
    source = readings.get(paths[0], {})
    held = sum(1 for key in source if compared(key))
    print("%s: %d values held against the results" % (os.path.basename(args.source), held))
    failed = held == 0
    for path in paths[1:]:
        found = losses(source, source, readings.get(path, {}), lines)
        if found:
            failed = True
            print("%s: %d values lost, changed or invented\n%s" % (os.path.basename(path), len(found),
                                                                     diff_text(found)), end="")
    return 1 if failed else 0


if __name__ == "__main__":
    import sys
    sys.exit(main(sys.argv[1:]))
