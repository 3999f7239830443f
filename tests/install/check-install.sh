#!/bin/sh
# Installs the build into a scratch prefix and builds the Debian package; checks that
# both hold the two programs side by side and the two manual pages, and that the
# installed korvan finds the installed korvan-command and files an upload with it.
set -eu
build="$1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
for file in bin/korvan bin/korvan-command share/man/man1/korvan.1 share/man/man1/korvan-command.1; do
  [ -f "$scratch/prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
if command -v groff >/dev/null; then
  for page in korvan korvan-command; do
    warnings=$(groff -man -Tutf8 -ww -z "$scratch/prefix/share/man/man1/$page.1" 2>&1)
    [ -z "$warnings" ] || { echo "$page.1: $warnings"; exit 1; }
  done
fi

mkdir -p "$scratch/board/bbs" "$scratch/board/e/UPLOAD" "$scratch/board/d/DOWNLOAD/ABC"
printf 'FMS.DIR\r\nE:\\UPLOAD\r\nD:\\DOWNLOAD\r\n46\r\n' > "$scratch/board/bbs/KORVAN.CFG"
printf 'FOO.ZIP       12345                a file                                        ABC\r\n' \
  > "$scratch/board/bbs/FMS.DIR"
echo upload > "$scratch/board/e/UPLOAD/FOO.ZIP"
(cd "$scratch/board/bbs" &&
  env -u COMSPEC KORVAN_DRIVE_E=../e KORVAN_DRIVE_D=../d "$scratch/prefix/bin/korvan" \
    </dev/null >"$scratch/out")
[ -f "$scratch/board/d/DOWNLOAD/ABC/FOO.ZIP" ] || { echo "the installed korvan moved nothing"; cat "$scratch/out"; exit 1; }

(cd "$build" && cpack -B "$scratch/package" >/dev/null)
contents=$(dpkg -c "$scratch/package"/*.deb)
for file in usr/bin/korvan usr/bin/korvan-command usr/share/man/man1/korvan.1 usr/share/man/man1/korvan-command.1; do
  echo "$contents" | grep -q "\./$file\$" || { echo "not in the package: $file"; exit 1; }
done
echo "installed and packaged"
