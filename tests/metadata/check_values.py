#!/usr/bin/env python3
"""Real camera metadata through the batch, held against exiftool value by value.

  check_values.py --programs DIR --work DIR [--cameras DIR] [--goexif DIR] [--keep-going]

The sources are real cameras' blocks (every application segment and comment
a photo holds) spliced before a small picture of our own: the EXIF blocks of the Debian package golang-github-rwcarlsen-goexif-dev
(JPEGs without pixels and a bare EXIF block; the package's damaged ones too,
as damaged input) and the segments kept in tests/metadata/cameras (see its
ORIGIN.md). The batch writes every source to JPEG, PNG and TIFF (one run per
format), and the TIFF results once more to JPEG ("out of TIFF"). exiftool
reads each folder in one call, and every result is held against the reading
of its source (scripts/metadata_oracle.py): a value of the maker's notes,
EXIF, GPS, XMP or IPTC that is lost, changed or invented without a line of
the run saying so fails, with a diff per file; so does a comment, and a
value of any other segment the source holds. A sound source must give a
result; a damaged one may be refused, with a line. Runs ended by a signal
fail.

The summary gives per maker (as exiftool names the note's group) the note's
values in the sources and how many of them read as in the source in the
JPEG, PNG and TIFF results and out of TIFF.
"""

import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
from metadata_oracle import (batch_lines, compared, diff_text, ended_by_signal, environment,  # noqa: E402
                             exiftool_readings, jpeg_segments, losses, spliced)

GOEXIF = "/usr/share/gocode/src/github.com/rwcarlsen/goexif/exif"
ROADS = ["jpeg", "png", "tiff", "out of tiff"]
EXTENSION = {"jpeg": "jpg", "png": "png", "tiff": "tif"}


def is_metadata(marker, payload):
    """Whether a source's segment is its metadata: every application segment
    (EXIF, XMP, the profile, IPTC, a camera's or an editor's own) and the
    comment, but for the encoder's JFIF and Adobe segments, which say how
    the picture's own pixels are coded."""
    if marker == 0xFE:
        return True
    if marker == 0xE0 and payload[:5] in (b"JFIF\0", b"JFXX\0"):
        return False
    if marker == 0xEE and payload[:5] == b"Adobe":
        return False
    return 0xE0 <= marker <= 0xEF

def picture(folder):
    """A small JPEG of our own, its pixels only."""
    path = os.path.join(folder, "picture.jpg")
    r = subprocess.run(["oiiotool", "--pattern", "fill:topleft=.1,.4,.7:topright=.8,.6,.2:bottomleft=.3,.3,.3:"
                        "bottomright=1,1,1", "48x32", "3", "-d", "uint8", "-o", path],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if r.returncode != 0:
        sys.exit("oiiotool cannot write the picture: " + r.stdout.decode(errors="replace"))
    data = open(path, "rb").read()
    os.remove(path)
    return data


def blocks_of(path):
    """The metadata segments of a fixture: a JPEG's (a segment cut by the
    file's end is kept cut, as damaged input), or a bare EXIF block."""
    data = open(path, "rb").read()
    if data.startswith(b"Exif\0\0"):
        return [(0xE1, data)]
    return [(m, p) for m, p in jpeg_segments(data) if is_metadata(m, p)]


def make_sources(folder, cameras, goexif):
    """Writes the sources; gives {path: damaged?}."""
    os.makedirs(folder)
    pixels = picture(os.path.dirname(folder))
    wanted = []
    if goexif:
        samples = os.path.join(goexif, "samples")
        for name in sorted(os.listdir(samples)):
            wanted.append((os.path.join(samples, name), "goexif-" + os.path.splitext(name)[0], False))
        corrupt = os.path.join(goexif, "corrupt")
        if os.path.isdir(corrupt):
            for name in sorted(os.listdir(corrupt)):
                wanted.append((os.path.join(corrupt, name), "goexif-damaged-" + os.path.splitext(name)[0], True))
    for name in sorted(os.listdir(cameras)):
        if name.endswith(".segments"):
            wanted.append((os.path.join(cameras, name), os.path.splitext(name)[0], False))
    sources = {}
    for path, stem, damaged in wanted:
        blocks = blocks_of(path)
        if not blocks:
            continue
        out = os.path.join(folder, stem + ".jpg")
        open(out, "wb").write(spliced(blocks, pixels))
        sources[out] = damaged
    return sources


def batch(app, files, out, form, home):
    """One batch run: {file: (exit code or None, its lines, its result or None)}."""
    os.makedirs(out)
    args = [app, "--batch", "--progress", "--format", form, "-o", out] + files
    try:
        r = subprocess.run(args, env=environment(home), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           timeout=900)
        code, text = r.returncode, r.stdout.decode(errors="replace")
    except subprocess.TimeoutExpired as e:
        code, text = None, (e.stdout or b"").decode(errors="replace") + "\ntimed out"
    with open(out + ".log", "w") as log:
        log.write(text)
    lines = batch_lines(text, files)
    made = {os.path.splitext(f)[0]: os.path.join(out, f) for f in os.listdir(out) if not f.startswith(".")}
    return {f: (code, lines[f], made.get(os.path.splitext(os.path.basename(f))[0])) for f in files}


def compared_values(reading):
    return {k: v for k, v in reading.items() if compared(k)}


def maker_of(reading):
    """The maker as exiftool names the note's group (the group most of its values are in)."""
    groups = {}
    for fam0, fam1, _ in reading:
        if fam0 == "MakerNotes":
            groups[fam1] = groups.get(fam1, 0) + 1
    return max(sorted(groups), key=groups.get) if groups else "(no note)"


def camera_of(reading):
    """The source's make and model, as IFD0 states them."""
    said = [str(reading[k][0]) for k in (("EXIF", "IFD0", "Make"), ("EXIF", "IFD0", "Model")) if k in reading]
    return " ".join(said) or "no camera named"


def note_values(reading):
    return {k: v for k, v in reading.items() if k[0] == "MakerNotes"}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--programs", required=True, help="the folder of quenara (build/app)")
    parser.add_argument("--work", required=True, help="a folder for the sources and results (made anew)")
    parser.add_argument("--cameras", default=os.path.join(HERE, "cameras"))
    parser.add_argument("--goexif", default=GOEXIF, help="the goexif package's exif folder ('' for none)")
    args = parser.parse_args()
    app = os.path.join(args.programs, "quenara")
    for tool in ("exiftool", "oiiotool"):
        if not shutil.which(tool):
            sys.exit(tool + " is needed")
    if not os.path.exists(app):
        sys.exit("no program at " + app)
    if args.goexif and not os.path.isdir(os.path.join(args.goexif, "samples")):
        sys.exit("the camera blocks of golang-github-rwcarlsen-goexif-dev are needed (scripts/setup): " + args.goexif)

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    sources = make_sources(os.path.join(work, "sources"), args.cameras, args.goexif)
    files = sorted(sources)
    home = tempfile.mkdtemp(dir=work)

    # One batch per format, side by side; then the TIFF results to JPEG.
    runs = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        futures = {form: pool.submit(batch, app, files, os.path.join(work, form), form, home)
                   for form in ("jpeg", "png", "tiff")}
        for form, future in futures.items():
            runs[form] = future.result()
    tiffs = {runs["tiff"][f][2]: f for f in files if runs["tiff"][f][2]}
    back = batch(app, sorted(tiffs), os.path.join(work, "out-of-tiff"), "jpeg", home) if tiffs else {}
    runs["out of tiff"] = {}
    for f in files:
        code, lines, tiff = runs["tiff"][f]
        if tiff:
            code, more, result = back[tiff]
            lines = lines + more
        else:
            result = None
        runs["out of tiff"][f] = (code, lines, result)

    readings = {}
    folders = [os.path.join(work, d) for d in ("sources", "jpeg", "png", "tiff", "out-of-tiff")]
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        for part in pool.map(exiftool_readings, [[d] for d in folders if os.path.isdir(d)]):
            readings.update(part)

    failures, tally = [], {road: dict(results=0, lossy=0, values=0) for road in ROADS}
    notices = []  # what the runs said of each photo: left out with a line
    families = {}
    makers = {}
    for f in files:
        source = compared_values(readings.get(f, {}))
        maker = maker_of(source)
        notes = note_values(source)
        row = makers.setdefault(maker, dict(files=0, source=0, **{road: 0 for road in ROADS}))
        row["files"] += 1
        row["source"] += len(notes)
        for road in ROADS:
            code, lines, result = runs[road][f]
            said = [l for l in lines if not (l.startswith("[") and " -> " in l)]
            if said and not (road == "out of tiff" and said == runs["tiff"][f][1][:len(said)]):
                notices += ["%s, %s: %s" % (os.path.basename(f), road, l) for l in said]
            if code is None or ended_by_signal(code):
                failures.append("%s, %s: %s\n%s" % (os.path.basename(f), road,
                                                      "timed out" if code is None else "exit %d" % code,
                                                      "\n".join("    " + l for l in said)))
                continue
            if not result:
                if road == "out of tiff" and not runs["tiff"][f][2]:
                    continue  # said of the TIFF result already
                if not sources[f] or not said:
                    failures.append("%s, %s: no result%s\n%s" % (
                        os.path.basename(f), road, "" if said else " and no line saying why",
                        "\n".join("    " + l for l in said)))
                continue
            tally[road]["results"] += 1
            after = compared_values(readings.get(os.path.abspath(result), {}))
            row[road] += sum(1 for k, v in notes.items() if after.get(k) == v)
            found = losses(source, source, after, lines)
            if not found:
                continue
            tally[road]["lossy"] += 1
            tally[road]["values"] += len(found)
            for kind, key, _, _ in found:
                families.setdefault((kind, key[0]), {}).setdefault(road, 0)
                families[(kind, key[0])][road] += 1
            failures.append("%s (%s, note: %s), %s: %d values lost, changed or invented without a line\n%s%s" % (
                os.path.basename(f), camera_of(source), maker, road, len(found), diff_text(found),
                "  the run's lines:\n" + "\n".join("    " + l for l in said) + "\n" if said else ""))

    for text in failures:
        print(text)
    if notices:
        print("lines the runs said of a photo:")
        for line in notices:
            print("  " + line)
        print()
    print("%d sources (%d damaged), results in %s" % (len(files), sum(sources.values()), work))
    for road in ROADS:
        t = tally[road]
        print("%-12s %3d results, %3d with values lost, changed or invented without a line (%d values)" %
              (road + ":", t["results"], t["lossy"], t["values"]))
    if families:
        print("\nvalues by kind of loss and family (per road):")
        for (kind, family), per in sorted(families.items()):
            print("  %-8s %-12s %s" % (kind, family, ", ".join("%s %d" % (r, n) for r, n in sorted(per.items()))))
    print("\nmaker's notes: values in the sources, and of them read as in the source in each result")
    print("  %-22s %5s %7s %7s %7s %7s %11s" % ("maker", "files", "source", "jpeg", "png", "tiff", "out of tiff"))
    for maker, row in sorted(makers.items()):
        print("  %-22s %5d %7d %7d %7d %7d %11d" % (maker, row["files"], row["source"], row["jpeg"], row["png"],
                                                     row["tiff"], row["out of tiff"]))
    print("\n%s" % ("%d failures" % len(failures) if failures else "every value read as in its source or was said"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
