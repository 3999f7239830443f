"""File systems made for one benchmark run: an ext4 image on a loop device, a tmpfs, and
a FAT image through fusefat. Each is made fresh, mounted below the work folder and taken
down again when the run leaves it. Making one needs root."""

import os
import shutil
import subprocess
import time

KINDS = ("ext4", "tmpfs", "fat")
# fusefat forgets a truncation when the file is written again at once (the size it
# reports stays the old one), and its later unlink of that file may spin for ever: the
# batch file korvan clears at its end is such a file. A FAT board is therefore measured
# on a fresh volume for every run, and a run that hangs is killed with its driver.
FRESH_FOR_EVERY_RUN = {"fat"}
PROGRAMS = {"ext4": ["mkfs.ext4", "mount", "umount"], "tmpfs": ["mount", "umount"],
            "fat": ["mkfs.vfat", "fusefat"]}


def unavailable(kind):
    """Why a volume of that kind cannot be made here, or None."""
    if os.geteuid() != 0:
        return "not root"
    missing = [p for p in PROGRAMS[kind] if not shutil.which(p)]
    if missing:
        return "missing " + " ".join(missing)
    if kind == "fat" and not os.path.exists("/dev/fuse"):
        return "no /dev/fuse"
    return None


class Volume:
    """with Volume("ext4", scratch, 4096) as root: ... (root: the mounted directory)."""

    def __init__(self, kind, scratch, size_mib):
        self.kind = kind
        self.scratch = scratch
        self.size_mib = size_mib
        self.image = os.path.join(scratch, "%s.img" % kind)
        self.root = os.path.join(scratch, "%s.mnt" % kind)
        self.driver = None  # fusefat, kept in the foreground so that its pid is known

    def __enter__(self):
        os.makedirs(self.root, exist_ok=True)
        quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, "check": True}
        if self.kind == "tmpfs":
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%dm" % self.size_mib, "tmpfs",
                            self.root], **quiet)
            return self.root
        if os.path.exists(self.image):
            os.remove(self.image)
        with open(self.image, "wb") as f:
            f.truncate(self.size_mib * 1024 * 1024)
        if self.kind == "ext4":
            subprocess.run(["mkfs.ext4", "-q", "-F", self.image], **quiet)
            subprocess.run(["mount", "-o", "loop", self.image, self.root], **quiet)
        else:
            subprocess.run(["mkfs.vfat", "-F", "32", self.image], **quiet)
            self.driver = subprocess.Popen(["fusefat", "-f", "-o", "rw+", self.image, self.root],
                                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
            deadline = time.time() + 30
            while not os.path.ismount(self.root):
                if self.driver.poll() is not None or time.time() > deadline:
                    self.stop_driver()
                    raise RuntimeError("fusefat did not mount " + self.image)
                time.sleep(0.1)
        return self.root

    def stop_driver(self):
        """Ends the fusefat this volume started, by its pid, and waits for it."""
        if self.driver is None:
            return
        if self.driver.poll() is None:
            self.driver.kill()
        self.driver.wait()
        self.driver = None

    def __exit__(self, *_):
        if self.kind == "fat":
            # fusefat may be spinning on a request it will never answer (see
            # FRESH_FOR_EVERY_RUN): the process this volume started goes first, then the
            # mount it leaves behind.
            self.stop_driver()
            subprocess.run(["umount", "-l", self.root], capture_output=True)
        else:
            subprocess.run(["sync"])
        for _ in range(20):
            if not os.path.ismount(self.root):
                break
            if subprocess.run(["umount", self.root], capture_output=True).returncode == 0:
                break
            time.sleep(0.5)
        if os.path.exists(self.image):
            os.remove(self.image)
        return False

    def describe(self):
        if self.kind == "tmpfs":
            return "tmpfs"
        if self.kind == "ext4":
            return "ext4 image on a loop device"
        return "FAT32 image through fusefat -o rw+"
