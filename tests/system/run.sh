#!/bin/sh
# Boots a real systemd (Debian 12's, under User-Mode Linux) with the Debian package of
# this build installed, and checks the shipped korvan.service and korvan.timer there
# (check-units.sh, run inside by korvan-system-check.service; its results are read from
# the system's disk image afterwards).
# Usage: run.sh BUILD-DIRECTORY SOURCE-DIRECTORY
# The Debian root is made once and kept in BUILD-DIRECTORY/system-root (see
# debian-root.sh); each run boots a fresh image of it.
set -eu
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
here="$source/tests/system"
[ "$(id -u)" -eq 0 ] || { echo "the systemd test needs root (debootstrap, chroot and dpkg in the test system's tree)"; exit 1; }
for tool in cpack mke2fs debugfs chroot linux.uml timeout; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps"; exit 1; }
done
scratch=$(mktemp -d "$build/system-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "$*"
  exit 1
}

started=$(date +%s)
base=$(sh "$here/debian-root.sh" "$build/system-root")
echo "Debian root ready after $(($(date +%s) - started)) s"

# The package, made as check-install.sh makes it.
(cd "$build" && cpack -B "$scratch/package" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log"; fail "cpack failed"; }
deb=$(ls "$scratch/package"/*.deb)

# The system's tree: the Debian root, the package installed by its own dpkg, and the
# check unit enabled.
tree="$scratch/tree"
cp -a "$base" "$tree"
cp "$deb" "$tree/tmp/korvan.deb"
chroot "$tree" dpkg -i /tmp/korvan.deb >"$scratch/dpkg.log" 2>&1 ||
  { cat "$scratch/dpkg.log"; fail "dpkg -i of the package failed in the test system"; }
rm "$tree/tmp/korvan.deb"
mkdir -p "$tree/usr/local/lib/korvan-system-check"
cp "$here/check-units.sh" "$tree/usr/local/lib/korvan-system-check/"
cp "$here/korvan-system-check.service" "$tree/etc/systemd/system/"
ln -s /etc/systemd/system/korvan-system-check.service \
  "$tree/etc/systemd/system/multi-user.target.wants/korvan-system-check.service"
echo korvan-test >"$tree/etc/hostname"
# Nobody logs in: no login prompt on the console, whose input is /dev/null. And no
# generators: they find nothing to do in this system (no fstab entries, disks to
# unlock or old init scripts that matter), and under User-Mode Linux every program
# start is slow, at boot and again at each reload of the units.
ln -sf /dev/null "$tree/etc/systemd/system/getty@tty1.service"
mkdir -p "$tree/etc/systemd/system-generators"
for generator in "$tree"/lib/systemd/system-generators/*; do
  ln -sf /dev/null "$tree/etc/systemd/system-generators/${generator##*/}"
done
image="$scratch/system.ext4"
mke2fs -q -t ext4 -L korvan-test -d "$tree" "$image" 1G
rm -rf "$tree"

echo "booting after $(($(date +%s) - started)) s"
status=0
sh "$source/tests/support/uml-boot" --disk "$image" --init /lib/systemd/systemd --timeout 240 \
  --console "$scratch/console.log" systemd.show_status=false || status=$?
echo "the system powered off after $(($(date +%s) - started)) s (uml-boot: $status)"

debugfs -R "rdump /results $scratch" "$image" >"$scratch/debugfs.log" 2>&1 || true
if [ ! -f "$scratch/results/finished" ]; then
  sed 's/\x1b\[[0-9;]*m//g' "$scratch/console.log" | tail -n 60
  [ -f "$scratch/results/log" ] && cat "$scratch/results/log"
  [ -f "$scratch/results/checks" ] && cat "$scratch/results/checks"
  fail "the checks did not finish in the test system (uml-boot: $status)"
fi
cat "$scratch/results/checks"
if grep -q '^not ok' "$scratch/results/checks"; then
  echo "--- korvan.service's journal, run by run"
  cat "$scratch/results/journal"
  echo "--- the checks' own output"
  cat "$scratch/results/log"
  fail "$(grep -c '^not ok' "$scratch/results/checks") of $(wc -l <"$scratch/results/checks") checks failed"
fi
echo "all $(wc -l <"$scratch/results/checks") checks passed"
