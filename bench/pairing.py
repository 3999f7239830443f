"""The whole job side by side with its anchors, on one generated tree.

The anchors live outside the repository, in ../shared/bench next to it (another folder
with --anchors): gen.py makes the tree (drive C: with FMS.DIR and KORVAN.CFG, D:\\DOWNLOAD
with the areas, E:\\UPLOAD with the uploads), floor.c is the system-call floor of the job
(compiled once more with -DDESIGN: the floor plus the calls the job's own rules ask for),
anchor_awk.sh is the awk and sh script a system operator would write instead.

Every tool runs on a fresh copy of the tree, in rounds whose order rotates, so that a
change in the machine's load meets each alike; a ratio is taken within each round and the
median of those ratios is reported, with the median wall times.

  floor    the system-call floor
  design   the design floor
  required the required floor: the floor plus every call the job's rules and the host's
           rules require, in one process and one thread (required.c)
  bounded  the required floor's calls plus the batch file and a whole read of each area's
           FILES.BBS at its first found entry, with the probes run ahead on threads and
           the moves side by side across areas once the scan has ended (anchors/bounded.c
           in this repository)
  bounded2 the same with its moves made by a second program, as the design has them: the
           batch file read back, the upload and area directories read again, and each
           source's stored attributes read before it moves; it writes what korvan writes
           (the redirected screen, TEMP.BAT, the interpreter's lines in batch order), does
           not list or move an upload whose name its area holds, and after the second
           program looks for each upload it planned to move; one untimed run of each
           shows it leaves the very bytes korvan leaves
  scan     korvan with COMSPEC=/bin/true: the scan alone
  korvan   korvan's whole job: the scan, then korvan-command running the batch file
  awk      the script

With files_bbs_lines, every area's FILES.BBS of the shared tree gets that many old lines
on average in front of its own (make_board's old lines, none naming a file of the tree),
as an operator's areas have.
"""

import hashlib
import os
import re
import shutil
import statistics
import subprocess
import time

import make_board

TOOLS = ("floor", "design", "required", "bounded", "bounded2", "scan", "korvan", "awk")
BOUNDED_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "anchors", "bounded.c")


def default_anchors(root):
    """../shared/bench next to the repository; for a worktree, next to the main checkout."""
    candidates = [os.path.join(root, "..", "shared", "bench")]
    common = subprocess.run(["git", "-C", root, "rev-parse", "--path-format=absolute",
                             "--git-common-dir"], capture_output=True, text=True)
    if common.returncode == 0 and common.stdout.strip():
        main_checkout = os.path.dirname(common.stdout.strip().rstrip("/"))
        candidates.append(os.path.join(main_checkout, "..", "shared", "bench"))
    for candidate in candidates:
        if os.path.exists(os.path.join(candidate, "floor.c")):
            return os.path.normpath(candidate)
    return os.path.normpath(candidates[0])


def anchors_missing(anchors):
    names = ("floor.c", "required.c", "gen.py", "anchor_awk.sh")
    return [n for n in names if not os.path.exists(os.path.join(anchors, n))]


def timed(command, cwd, environment, stdin=None, stdout=subprocess.DEVNULL):
    """Runs command in a new session, output discarded (or written to stdout). Answers
    (exit code, wall seconds, user seconds, system seconds), the CPU times including the
    children it waited for."""
    started = time.perf_counter()
    process = subprocess.Popen(command, cwd=cwd, env=environment,
                               stdin=stdin if stdin is not None else subprocess.DEVNULL,
                               stdout=stdout, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - started
    process.returncode = os.waitstatus_to_exitcode(status)
    return process.returncode, elapsed, usage.ru_utime, usage.ru_stime


class Pairing:
    """The anchors compiled and one tree generated below root (a mounted volume)."""

    def __init__(self, anchors, korvan, command_program, root, lines, uploads, areas, log,
                 files_bbs_lines=0, seed=1995):
        self.anchors = anchors
        self.korvan = korvan
        self.command_program = command_program
        self.root = root
        self.lines, self.uploads, self.areas = lines, uploads, areas
        self.log = log
        self.bin = os.path.join(root, "anchors")
        os.makedirs(self.bin, exist_ok=True)
        floor_source = os.path.join(anchors, "floor.c")
        for name, source, flags in (("floor", floor_source, []),
                                    ("design", floor_source, ["-DDESIGN"]),
                                    ("required", os.path.join(anchors, "required.c"), []),
                                    ("bounded", BOUNDED_SOURCE, ["-pthread"])):
            subprocess.run(["gcc", "-O2"] + flags + ["-o", os.path.join(self.bin, name), source],
                           check=True)
        self.template = os.path.join(root, "template")
        shutil.rmtree(self.template, ignore_errors=True)
        log("generating the shared tree: %d lines, %d uploads, %d areas" % (lines, uploads, areas))
        subprocess.run(["python3", os.path.join(anchors, "gen.py"), self.template, str(lines),
                        str(uploads), str(areas)], check=True, stdout=subprocess.DEVNULL)
        self.old_lines = self.old_bytes = 0
        if files_bbs_lines:
            log("  %d old lines on average in each FILES.BBS" % files_bbs_lines)
            self.old_lines, self.old_bytes = make_board.pad_files_bbs(
                os.path.join(self.template, "d", "DOWNLOAD"), files_bbs_lines, seed,
                avoid=re.compile(r"^(F[0-9]{7}\.ZIP|OLDFILE\.ZIP)$"))

    def fresh(self, name):
        copy = os.path.join(self.root, "run-" + name)
        shutil.rmtree(copy, ignore_errors=True)
        subprocess.run(["cp", "-a", self.template, copy], check=True)
        subprocess.run(["sync"], check=True)
        return copy

    def korvan_environment(self, copy, comspec):
        environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
                       "HOME": os.environ.get("HOME", "/tmp"), "COMSPEC": comspec}
        for letter in "cde":
            environment["KORVAN_DRIVE_" + letter.upper()] = os.path.join(copy, letter)
        return environment

    def run(self, tool, copy, stdout=subprocess.DEVNULL):
        c = os.path.join(copy, "c")
        plain = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C"}
        arguments = ["../e/UPLOAD", "../d/DOWNLOAD", "46"]
        if tool == "bounded2":
            # The same anchor with its moves made by a second program, as the design has
            # them: the batch file read back, the directories read again.
            with open(os.path.join(c, "FMS.DIR"), "rb") as listing:
                return timed([os.path.join(self.bin, "bounded")] + arguments, c,
                             dict(plain, BOUNDED_INTERPRETER="1"), listing, stdout)
        if tool in ("floor", "design", "required", "bounded"):
            with open(os.path.join(c, "FMS.DIR"), "rb") as listing:
                return timed([os.path.join(self.bin, tool)] + arguments, c, plain, listing, stdout)
        if tool == "awk":
            return timed([os.path.join(self.anchors, "anchor_awk.sh")] + arguments, c, plain)
        comspec = "/bin/true" if tool == "scan" else self.command_program
        return timed([self.korvan], c, self.korvan_environment(copy, comspec), stdout=stdout)

    def files_bbs_digest(self, copy):
        """Each area's FILES.BBS as a set of lines (a digest of its sorted lines), by area."""
        download = os.path.join(copy, "d", "DOWNLOAD")
        digests = {}
        for area in sorted(os.listdir(download)):
            with open(os.path.join(download, area, "FILES.BBS"), "rb") as f:
                lines = sorted(set(f.read().split(b"\r\n")))
            digests[area] = hashlib.sha1(b"\n".join(lines)).hexdigest()
        return digests

    def same_bytes(self, tools=("korvan", "bounded2")):
        """Each tool run once more, untimed, on a fresh copy, its output kept: whether they
        all leave the same bytes: the redirected screen, every FILES.BBS, the uploads left
        and the current directory's files."""
        seen = {}
        for tool in tools:
            copy = self.fresh(tool)
            with open(os.path.join(self.root, "screen-" + tool), "wb+") as screen:
                self.run(tool, copy, stdout=screen)
                screen.seek(0)
                state = [screen.read()]
            download = os.path.join(copy, "d", "DOWNLOAD")
            for area in sorted(os.listdir(download)):
                with open(os.path.join(download, area, "FILES.BBS"), "rb") as f:
                    state.append(f.read())
            state.append(sorted(os.listdir(os.path.join(copy, "e", "UPLOAD"))))
            state.append(sorted(os.listdir(os.path.join(copy, "c"))))
            seen[tool] = state
            os.remove(os.path.join(self.root, "screen-" + tool))
            shutil.rmtree(copy, ignore_errors=True)
        return all(state == seen[tools[0]] for state in seen.values())

    def rounds(self, count, tools):
        times = {t: [] for t in tools}
        user = {t: [] for t in tools}
        system = {t: [] for t in tools}
        left = {}
        self.files_bbs = {}
        for index in range(count):
            order = tools[index % len(tools):] + tools[:index % len(tools)]
            self.log("  round %d of %d: %s" % (index + 1, count, " ".join(order)))
            for tool in order:
                copy = self.fresh(tool)
                code, wall, utime, stime = self.run(tool, copy)
                # The scan alone leaves every upload waiting, and says so with 2.
                if code != 0 and not (tool == "scan" and code == 2):
                    raise RuntimeError("%s ended with %d on the shared tree" % (tool, code))
                times[tool].append(wall)
                user[tool].append(utime)
                system[tool].append(stime)
                left[tool] = len(os.listdir(os.path.join(copy, "e", "UPLOAD")))
                # Once, after the clock stopped: the lines the anchors left in the areas.
                if index == 0 and tool in ("floor", "bounded"):
                    self.files_bbs[tool] = self.files_bbs_digest(copy)
                shutil.rmtree(copy, ignore_errors=True)
        return times, user, system, left


def ratio(numerators, denominators):
    return statistics.median(n / d for n, d in zip(numerators, denominators))


def side_by_side(anchors, korvan, command_program, root, lines, uploads, areas, count, awk, log,
                 files_bbs_lines=0, seed=1995):
    """One tree, count rounds. Answers a dict of medians, per-round ratios and counts."""
    pairing = Pairing(anchors, korvan, command_program, root, lines, uploads, areas, log,
                      files_bbs_lines, seed)
    tools = [t for t in TOOLS if awk or t != "awk"]
    times, user, system, left = pairing.rounds(count, tools)
    same_bytes = pairing.same_bytes()
    shutil.rmtree(pairing.template, ignore_errors=True)
    result = {"lines": lines, "uploads": uploads, "areas": areas, "rounds": count,
              "filesBbsLines": files_bbs_lines, "oldFilesBbsLines": pairing.old_lines,
              "oldFilesBbsBytes": pairing.old_bytes,
              "times": times, "user": user, "system": system, "left": left,
              "median": {t: statistics.median(v) for t, v in times.items()},
              "medianUser": {t: statistics.median(v) for t, v in user.items()},
              "medianSystem": {t: statistics.median(v) for t, v in system.items()},
              "korvanOverFloor": ratio(times["korvan"], times["floor"]),
              "korvanOverDesign": ratio(times["korvan"], times["design"]),
              "designOverFloor": ratio(times["design"], times["floor"]),
              "korvanOverRequired": ratio(times["korvan"], times["required"]),
              "requiredOverFloor": ratio(times["required"], times["floor"]),
              "korvanOverBounded": ratio(times["korvan"], times["bounded"]),
              "boundedOverFloor": ratio(times["bounded"], times["floor"]),
              "bounded2OverFloor": ratio(times["bounded2"], times["floor"]),
              "korvanOverBounded2": ratio(times["korvan"], times["bounded2"]),
              "scanOverFloor": ratio(times["scan"], times["floor"]),
              "sameResult": left["korvan"] == left["floor"],
              "boundedSameFilesBbs": pairing.files_bbs.get("bounded") == pairing.files_bbs.get("floor"),
              "bounded2SameBytes": same_bytes}
    if awk:
        result["awkOverKorvan"] = ratio(times["awk"], times["korvan"])
    return result
