#!/usr/bin/env python3
"""Makes a bulletin-board tree for benchmarking korvan.

The tree, below the output directory:

    bbs/KORVAN.CFG        the four settings, CR LF lines
    bbs/FMS.DIR           the listing: L lines in fixed columns
    drive-e/Upload/       the waiting uploads (drive E:, reached as E:\\UPLOAD)
    drive-d/DownLoad/     one directory per area, each with a FILES.BBS (D:\\DOWNLOAD)
    drives.env            the drive settings, relative to bbs/ (the current directory)
    manifest.json         what the tree holds: counts the runner needs

Host names come in mixed case (upper, lower, capitalised, random) and the listing's
spelling of a name or an area often differs in case from the host's. Upload names are
valid DOS 8.3 names. About 5% of the listing lines end in "." (separators and
continued descriptions); of the other lines a share names waiting uploads and the rest
name files that are not waiting (moved by earlier runs). The same arguments and seed
always give the same tree.

With --files-bbs-lines N every area's FILES.BBS starts with the entries of the files it
got before: between N/2 and 3N/2 lines (N on average) in the shape the scan appends (the
name blank-filled to 13 characters, a blank, a description of up to 46 characters, CR
LF), none of them naming an upload or a listed file. They are drawn from a random
stream of their own after the listing and the uploads, so the listing, the uploads and
the short entries at the end of each FILES.BBS are those of the same board without them.

Variants: --none-waiting keeps the listing and the number of uploads but gives every
upload a name the listing does not hold; --empty-listing writes an empty FMS.DIR;
--found-areas K sends every entry of a waiting upload to one of the first K areas
(the listing is otherwise the same), so that fewer areas are met by the same number of
found entries.
"""

import argparse
import json
import os
import random
import shutil
import sys

STEMS = [
    "STONE", "PEBBLE", "MARBLE", "BEAN", "CLOCK", "TIDY", "FAQ", "NODE", "MAZE", "MODEM",
    "SORT", "CHK", "GAME", "UTIL", "TXT", "ANSI", "BBS", "FONE", "HOPPER", "CARD", "DEMO",
    "PIX", "TUNE", "TRACK", "BASIC", "PAS", "TC", "CAL", "DISK", "MEM", "DIALER", "TERM",
    "XFER", "ART", "PAK", "SQZ", "DLX", "NET", "DOOR", "QUEST", "TRADER", "ROCKET",
    "BLOX", "CITY", "KNIGHT", "LEMON", "COMET", "TRUMPET", "BARON", "RAVEN", "DESC",
]
EXTENSIONS = ["ZIP"] * 10 + ["EXE"] * 3 + ["TXT"] * 2 + ["DAT", "LST", "GIF", "DOC",
                                                         "COM", "BIN", "SND", "PAS", ""]
NAME_CHARS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
AREA_CHARS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
WORDS = (
    "shareware demo game utility editor archiver viewer text file list node network "
    "modem terminal door program update version with the and for of new fast small "
    "registered players levels sound graphics ansi menu system sysop board callers "
    "upload download protocol fixes patch collection source code pascal basic tools "
    "disk memory manager screen saver fonts music tracker samples virus scanner weekly "
    "monthly archive index database checker"
).split()
NAME_WIDTH = 13
DESC_COLUMN = 34
DESC_LENGTH = 46


def case_variant(rng, name):
    """A host or listing spelling of name (given in capitals)."""
    pick = rng.random()
    if pick < 0.40:
        return name
    if pick < 0.65:
        return name.lower()
    if pick < 0.85:
        base, dot, ext = name.partition(".")
        return base.capitalize() + dot + ext.lower()
    return "".join(c.lower() if rng.random() < 0.5 else c for c in name)


class Names:
    """Unique DOS 8.3 names, in capitals, unique without regard to case."""

    def __init__(self, rng):
        self.rng = rng
        self.taken = set()

    def new(self):
        rng = self.rng
        while True:
            stem = rng.choice(STEMS)
            length = rng.randint(max(3, min(len(stem), 8)), 8)
            base = stem[:length]
            while len(base) < length:
                base += rng.choice(NAME_CHARS)
            if rng.random() < 0.05 and len(base) > 3:
                at = rng.randint(1, len(base) - 1)
                base = base[:at] + rng.choice("-_") + base[at + 1:]
            ext = rng.choice(EXTENSIONS)
            name = base + ("." + ext if ext else "")
            if name not in self.taken:
                self.taken.add(name)
                return name


def description(rng, length):
    """Words, capitalised at the start, at most length characters (cut only when the
    first word is longer)."""
    text = rng.choice(WORDS).capitalize()
    while True:
        word = rng.choice(WORDS)
        if len(text) + 1 + len(word) > length:
            return text[:length]
        text += " " + word


def entry_line(rng, name, area):
    """A listing line: the name field, size and date, the description, the area."""
    line = name.ljust(NAME_WIDTH)
    line += "%8d %02d-%02d-95   " % (rng.randint(1000, 9999999), rng.randint(1, 12),
                                     rng.randint(1, 28))
    shape = rng.random()
    if shape < 0.85:
        text = description(rng, rng.randint(20, DESC_LENGTH)).ljust(DESC_LENGTH)
    elif shape < 0.95:
        text = description(rng, rng.randint(DESC_LENGTH + 1, 70))
    else:
        text = description(rng, rng.randint(5, 25)) + " "
    return line + text + area


def dot_line(rng):
    pick = rng.random()
    if pick < 0.3:
        return "-------- Uploads of %02d-%02d-95 --------." % (rng.randint(1, 12),
                                                            rng.randint(1, 28))
    if pick < 0.8:
        return " " * (DESC_COLUMN - 1) + "| " + description(rng, rng.randint(10, 40)) + "."
    return description(rng, rng.randint(20, 70)) + "."


def old_entries(rng, names, count, avoid=None):
    """count FILES.BBS lines of files filed before, CR LF ended, with new names (none
    matching avoid, a compiled pattern, either)."""
    lines = []
    while len(lines) < count:
        name = names.new()
        if avoid is not None and avoid.match(name):
            continue
        lines.append(name.ljust(NAME_WIDTH) + " " + description(rng, rng.randint(12, DESC_LENGTH)))
    return "".join(line + "\r\n" for line in lines)


def old_entry_counts(rng, areas, per_area):
    """How many old lines each of areas FILES.BBS gets: per_area on average."""
    if per_area <= 0:
        return [0] * areas
    return [rng.randint(per_area // 2, per_area * 3 // 2) for _ in range(areas)]


def pad_files_bbs(download_dir, per_area, seed, avoid=None):
    """Puts old lines in front of every FILES.BBS below download_dir (one directory per
    area; another board's tree). Answers the lines and bytes added."""
    rng = random.Random(seed * 1000003 + 7)
    names = Names(rng)
    areas = sorted(os.listdir(download_dir))
    added_lines = added_bytes = 0
    for area, count in zip(areas, old_entry_counts(rng, len(areas), per_area)):
        directory = os.path.join(download_dir, area)
        spellings = [n for n in sorted(os.listdir(directory)) if n.upper() == "FILES.BBS"]
        path = os.path.join(directory, spellings[0] if spellings else "FILES.BBS")
        before = b""
        if os.path.exists(path):
            with open(path, "rb") as f:
                before = f.read()
        old = old_entries(rng, names, count, avoid).encode("ascii")
        with open(path, "wb") as f:
            f.write(old + before)
        added_lines += count
        added_bytes += len(old)
    return added_lines, added_bytes


def files_bbs(rng, names):
    lines = []
    for _ in range(rng.randint(5, 30)):
        lines.append(names.new().ljust(NAME_WIDTH) + " " + description(rng, DESC_LENGTH))
    data = "".join(line + "\r\n" for line in lines)
    if rng.random() < 0.1:
        data += "\x1a"
    return data


OLD_LINES_KEPT = {}


def generate(out, lines, uploads, areas, seed, dot_fraction=0.05, listed_fraction=0.95,
             none_waiting=False, empty_listing=False, files_bbs_lines=0, found_areas=0):
    rng = random.Random(seed)
    names = Names(rng)

    if os.path.exists(out):
        shutil.rmtree(out)
    bbs = os.path.join(out, "bbs")
    upload_dir = os.path.join(out, "drive-e", "Upload")
    download_dir = os.path.join(out, "drive-d", "DownLoad")
    for path in (bbs, upload_dir, download_dir):
        os.makedirs(path)

    # Areas: three-character names, unique without regard to case.
    area_names = []
    seen = set()
    while len(area_names) < areas:
        area = "".join(rng.choice(AREA_CHARS) for _ in range(3))
        if area not in seen:
            seen.add(area)
            area_names.append(area)
    # Each area's FILES.BBS is written once its old lines (drawn after the uploads) are
    # known.
    area_files = []
    for area in area_names:
        directory = os.path.join(download_dir, case_variant(rng, area))
        os.mkdir(directory)
        spelling = rng.choice(["FILES.BBS"] * 6 + ["files.bbs", "Files.bbs", "Files.BBS"])
        area_files.append((os.path.join(directory, spelling), files_bbs(rng, names)))
    area_index = {area: index for index, area in enumerate(area_names)}

    # Uploads; the first `listed` of them are named by the listing.
    upload_names = [names.new() for _ in range(uploads)]
    dots = round(lines * dot_fraction)
    listed = min(round(uploads * listed_fraction), lines - dots)
    not_waiting = lines - dots - listed

    kinds = ["dot"] * dots + ["found"] * listed + ["absent"] * not_waiting
    rng.shuffle(kinds)
    next_found = 0
    listing = []
    areas_met = set()
    for kind in kinds:
        if kind == "dot":
            listing.append(dot_line(rng))
            continue
        if kind == "found":
            name = upload_names[next_found]
            next_found += 1
        elif rng.random() < 0.001:
            listing.append("")  # a stray empty line: read, probed for nothing
            continue
        else:
            name = names.new()
        spelled = name if rng.random() < 0.7 else case_variant(rng, name)
        area = rng.choice(area_names)
        if kind == "found":
            if found_areas:
                area = area_names[area_index[area] % found_areas]
            areas_met.add(area)
        area_spelled = area if rng.random() < 0.8 else area.lower()
        listing.append(entry_line(rng, spelled, area_spelled))

    host_names = [case_variant(rng, name) for name in upload_names]

    # The variants of one board (none waiting, empty listing, found areas) draw the same
    # old lines: the last board's are kept for the next.
    key = (lines, uploads, areas, seed, dot_fraction, listed_fraction, files_bbs_lines)
    if OLD_LINES_KEPT.get("key") != key:
        old_rng = random.Random(seed * 1000003 + 7)
        old_names = Names(old_rng)
        old_names.taken = set(names.taken)
        OLD_LINES_KEPT.update(key=key, taken=old_names.taken, data=[
            old_entries(old_rng, old_names, count).encode("ascii")
            for count in old_entry_counts(old_rng, areas, files_bbs_lines)])
    names.taken |= OLD_LINES_KEPT["taken"]
    old_lines = old_bytes = 0
    for (path, recent), data in zip(area_files, OLD_LINES_KEPT["data"]):
        old_lines += data.count(b"\r\n")
        old_bytes += len(data)
        with open(path, "wb") as f:
            f.write(data + recent.encode("ascii"))

    if none_waiting:
        # Same number of uploads, none of them listed.
        other = Names(random.Random(seed + 1))
        other.taken = names.taken
        host_names = [case_variant(rng, other.new()) for _ in upload_names]
        listed = 0
    for host_name in host_names:
        with open(os.path.join(upload_dir, host_name), "wb") as f:
            f.write(b"upload " + host_name.encode("ascii") + b"\r\n")

    with open(os.path.join(bbs, "FMS.DIR"), "wb") as f:
        if not empty_listing:
            f.write("".join(line + "\r\n" for line in listing).encode("ascii"))
    with open(os.path.join(bbs, "KORVAN.CFG"), "wb") as f:
        f.write(b"FMS.DIR\r\nE:\\UPLOAD\r\nD:\\DOWNLOAD\r\n%d\r\n" % DESC_LENGTH)
    with open(os.path.join(out, "drives.env"), "w") as f:
        f.write("KORVAN_DRIVE_D=../drive-d\nKORVAN_DRIVE_E=../drive-e\n")

    manifest = {
        "parameters": {"lines": lines, "uploads": uploads, "areas": areas, "seed": seed,
                       "dotFraction": dot_fraction, "listedFraction": listed_fraction,
                       "noneWaiting": none_waiting, "emptyListing": empty_listing,
                       "filesBbsLines": files_bbs_lines, "foundAreas": found_areas},
        "lines": 0 if empty_listing else lines,
        "dotLines": 0 if empty_listing else dots,
        "foundEntries": 0 if empty_listing else listed,
        "uploads": uploads,
        "areas": areas,
        # Areas that a found entry names: those whose FILES.BBS the scan meets.
        "areasMet": 0 if empty_listing or none_waiting else len(areas_met),
        "oldFilesBbsLines": old_lines,
        "oldFilesBbsBytes": old_bytes,
        "listingBytes": os.path.getsize(os.path.join(bbs, "FMS.DIR")),
    }
    with open(os.path.join(out, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=1)
    return manifest


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("out", help="directory to make (replaced when it exists)")
    parser.add_argument("--lines", type=int, default=1_000_000)
    parser.add_argument("--uploads", type=int, default=100_000)
    parser.add_argument("--areas", type=int, default=1_000)
    parser.add_argument("--seed", type=int, default=1995)
    parser.add_argument("--dot-fraction", type=float, default=0.05)
    parser.add_argument("--listed-fraction", type=float, default=0.95,
                        help="share of the uploads that the listing names")
    parser.add_argument("--none-waiting", action="store_true")
    parser.add_argument("--empty-listing", action="store_true")
    parser.add_argument("--files-bbs-lines", type=int, default=0,
                        help="old lines in each area's FILES.BBS, on average (between N/2 "
                        "and 3N/2); 0: only the 5 to 30 short ones")
    parser.add_argument("--found-areas", type=int, default=0,
                        help="send the found entries to the first K areas only")
    args = parser.parse_args()
    manifest = generate(args.out, args.lines, args.uploads, args.areas, args.seed,
                        args.dot_fraction, args.listed_fraction, args.none_waiting,
                        args.empty_listing, args.files_bbs_lines, args.found_areas)
    json.dump(manifest, sys.stdout, indent=1)
    print()


if __name__ == "__main__":
    main()
