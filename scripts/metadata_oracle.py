"""exiftool as the oracle of the metadata road: its reading of a source held
against its reading of a result, value by value. Shared by scripts/fuzz-metadata
(mutants through the three programs) and tests/metadata/check_values.py (real
camera blocks through the batch, in CI).

exiftool reads every file with -j -G0:1 -a -s -n -u (maker's notes and
unknown tags included, numbers as numbers); a file's reading is
{(family 0, family 1, tag): [values]}. A value of the maker's notes, EXIF,
XMP or IPTC (COMPARED_FAMILIES) of the source that the result
lost or changed, or a value the result has that the source had not
(invented), is a loss unless it is one of what the programs change on purpose
(CHANGED_FAMILIES, CHANGED_GROUPS, CHANGED_TAGS, the one list of them) or a
line of the run says why (explained).
"""

import json
import os
import subprocess

EXIFTOOL = ["exiftool", "-j", "-G0:1", "-a", "-s", "-n", "-u", "-q", "-q", "-m"]

# What a result may say otherwise than its source, listed once. Families of
# the file itself and of the colour profile the program writes:
CHANGED_FAMILIES = {"ExifTool", "File", "Composite", "JFIF", "PNG", "RIFF", "ICC_Profile", "APP14", "Adobe"}
# The thumbnail, which no longer shows the photo:
CHANGED_GROUPS = {"IFD1"}
# Tags this program writes (orientation, software, colour space, pixel sizes),
# the fields a format requires (resolution, EXIF versions, a JPEG's chroma
# positioning and components, a TIFF's layout of its pixels), and what told
# the source's pixels' colours (white point, primaries, YCbCr coefficients),
# which the result's own profile and encoder state, in any group:
CHANGED_TAGS = {
    "Orientation", "Software", "ColorSpace", "ExifImageWidth", "ExifImageHeight", "ImageWidth", "ImageHeight",
    "PixelXDimension", "PixelYDimension", "XResolution", "YResolution", "ResolutionUnit", "YCbCrPositioning",
    "ComponentsConfiguration", "CompressedBitsPerPixel", "ExifVersion", "FlashpixVersion", "InteropIndex",
    "InteropVersion", "RelatedImageWidth", "RelatedImageHeight", "RelatedImageFileFormat",
    "ThumbnailOffset", "ThumbnailLength", "ThumbnailImage", "BitsPerSample", "Compression",
    "PhotometricInterpretation", "StripOffsets", "StripByteCounts", "RowsPerStrip", "SamplesPerPixel",
    "PlanarConfiguration", "Predictor", "SubfileType", "ExtraSamples", "SampleFormat", "TileWidth", "TileLength",
    "TileOffsets", "TileByteCounts", "ICCProfileName", "ColorMode", "NativeDigest", "XMPToolkit",
    "WhitePoint", "PrimaryChromaticities", "YCbCrCoefficients",
    # A Canon CR3's compressor of its pixels (the version its box CNCV names).
    "CompressorVersion",
    # The pointer to a JPEG's extended XMP, whose properties a result's packet holds itself.
    "HasExtendedXMP",
}

# What is held against the source (exiftool's family 0): the maker's notes,
# EXIF (GPS and interoperability included), XMP and IPTC. A Photoshop
# resource other than the IPTC record is an editor's, not the photo's, and is
# not carried; nor are other applications' segments.
COMPARED_FAMILIES = {"MakerNotes", "EXIF", "XMP", "IPTC"}


# Values exiftool gives as positions in the file (a preview inside a maker's
# note): compared as positions from the TIFF header of the file's EXIF block,
# which a note keeps wherever the block is put.
FILE_POSITION_TAGS = {"PreviewImageStart", "JpgFromRawStart", "ZoomedPreviewStart", "OtherImageStart",
                      "ThumbnailOffset"}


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
                tags.setdefault((fam0, fam1, tag), []).append(normal(value))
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


def expected_change(key):
    fam0, fam1, tag = key
    return (fam0 in CHANGED_FAMILIES or fam1 in CHANGED_FAMILIES or fam1 in CHANGED_GROUPS or tag in CHANGED_TAGS
            or (fam0 == "XMP" and fam1 == "XMP-tiff"))


def explained(key, lines):
    """Whether a line of the run says why the value is not carried."""
    fam0, fam1, tag = key
    for line in lines:
        # "The photo's ...", or "FILE: the photo's ..." where the line names its photo.
        line = line.replace("The photo's", "the photo's")
        if "the photo's" not in line:
            continue
        said = line.split("the photo's", 1)[1]
        if said.startswith(" metadata is left out"):
            return True
        if said.startswith(" EXIF block") or said.startswith(" EXIF directories") or said.startswith(" EXIF values"):
            if fam0 in ("EXIF", "MakerNotes"):
                return True
        if said.startswith(" maker's note") and fam0 == "MakerNotes":
            return True
        if said.startswith(" XMP packet") and fam0 == "XMP":
            return True
        if said.startswith(" IPTC record") and fam0 in ("IPTC", "Photoshop"):
            return True
        if (said.startswith(" EXIF tags without a value") or said.startswith(" EXIF tag ")) and tag in said:
            return True
        # Without its Make a maker's note is read under no maker's name: its
        # values stand under other groups and tags, none lost or made up.
        if said.startswith(" EXIF tag Exif.Image.Make ") and fam0 == "MakerNotes":
            return True
    if any("extension of the photo's XMP packet" in l for l in lines) and fam0 == "XMP":
        return True
    return False


def losses(source, mutant, result, lines):
    """What the result lost, changed or invented without a line saying so:
    [(kind, key, before, after)]. The values held against the result are
    those the mutant still reads as the source does (what the damage left;
    for a real photo the mutant is the source itself); a value the result
    has that neither had is invented."""
    found = []
    for key, values in source.items():
        if key[0] not in COMPARED_FAMILIES or expected_change(key) or mutant.get(key) != values:
            continue
        after = result.get(key)
        if after == values or explained(key, lines):
            continue
        found.append(("lost" if after is None else "changed", key, values, after))
    for key, values in result.items():
        if (key[0] not in COMPARED_FAMILIES or key in source or key in mutant or expected_change(key)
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
    small picture's own segments (its APP0 first, its APP1 and APP13 left out)."""
    own = jpeg_segments(picture)
    at = 2 + sum(4 + len(p) for _, p in own)
    head = [segment(m, p) for m, p in own if m == 0xE0]
    rest = [segment(m, p) for m, p in own if m not in (0xE0, 0xE1, 0xED)]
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
    compared = sum(1 for key in source if key[0] in COMPARED_FAMILIES)
    print("%s: %d values of %s" % (os.path.basename(args.source), compared, ", ".join(sorted(COMPARED_FAMILIES))))
    failed = compared == 0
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
