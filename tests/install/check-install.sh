#!/bin/sh
# Installs the build into a scratch root (prefix /usr) and builds the Debian package.
# Checks: both hold the two programs side by side, the compressed manual pages with the
# project's version and date, the documents and the examples for unattended use; the
# installed korvan answers --help and --version (the licence too, as korvan-command
# does) and files an upload with the installed korvan-command; the example systemd
# units pass systemd-analyze verify; the packaged programs are stripped and hardened;
# and lintian finds no error and no warning but those only the project's owner can
# settle.
# Usage: check-install.sh BUILD-DIRECTORY SOURCE-DIRECTORY hardened|plain
# (plain: a build instrumented by the sanitizers, which harden nothing).
set -eu
build="$1"
source="$2"
hardening="$3"
for tool in lintian systemd-analyze groff readelf dpkg-deb; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps"; exit 1; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "$*"
  exit 1
}

root="$scratch/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
prefix="$root/usr"
doc=usr/share/doc/korvan
installed="usr/bin/korvan usr/bin/korvan-command
usr/share/man/man1/korvan.1.gz usr/share/man/man1/korvan-command.1.gz
$doc/copyright $doc/changelog.Debian.gz $doc/README.md
$doc/examples/systemd/korvan.service $doc/examples/systemd/korvan.timer
$doc/examples/systemd/drives.env $doc/examples/cron/korvan
$doc/examples/demo/bbs/KORVAN.CFG $doc/examples/demo/bbs/FMS.DIR $doc/examples/demo/drives.env"
for file in $installed; do
  [ -f "$root/$file" ] || fail "not installed: $file"
done

# The programs' own answers, touching nothing.
version=$("$prefix/bin/korvan" --version | head -n 1)
[ "$version" = "korvan $(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" ] ||
  fail "korvan --version says: $version"
for program in korvan korvan-command; do
  "$prefix/bin/$program" --version | grep -q '^License MIT: ' || fail "$program --version names no licence"
done
"$prefix/bin/korvan" --help | grep -q '^Usage: korvan \[OPTION\.\.\.\] \[CONFIG\]$' || fail "korvan --help shows no usage"

# The manual pages: the project's version and ISO date in the title line, no warnings.
date=$(sed -n 's/^set(KORVAN_RELEASE_DATE \(.*\))$/\1/p' "$source/CMakeLists.txt")
for page in korvan korvan-command; do
  title=$(zcat "$prefix/share/man/man1/$page.1.gz" | head -n 1)
  expected=".TH $(echo "$page" | tr a-z A-Z) 1 $date \"$version\" \"User Commands\""
  [ "$title" = "$expected" ] || fail "$page.1 begins: $title"
  warnings=$(zcat "$prefix/share/man/man1/$page.1.gz" | groff -man -Tutf8 -ww -z 2>&1)
  [ -z "$warnings" ] || fail "$page.1: $warnings"
done

# The installed korvan finds the installed korvan-command and files an upload with it.
mkdir -p "$scratch/board/bbs" "$scratch/board/e/UPLOAD" "$scratch/board/d/DOWNLOAD/ABC"
printf 'FMS.DIR\r\nE:\\UPLOAD\r\nD:\\DOWNLOAD\r\n46\r\n' > "$scratch/board/bbs/KORVAN.CFG"
printf 'FOO.ZIP       12345                a file                                        ABC\r\n' \
  > "$scratch/board/bbs/FMS.DIR"
echo upload > "$scratch/board/e/UPLOAD/FOO.ZIP"
(cd "$scratch/board/bbs" &&
  env -u COMSPEC KORVAN_DRIVE_E=../e KORVAN_DRIVE_D=../d "$prefix/bin/korvan" \
    </dev/null >"$scratch/out")
[ -f "$scratch/board/d/DOWNLOAD/ABC/FOO.ZIP" ] || { cat "$scratch/out"; fail "the installed korvan moved nothing"; }

# The example units, as installed, with the programs where this install put them.
mkdir "$scratch/units"
for unit in korvan.service korvan.timer; do
  sed "s|/usr/bin/|$prefix/bin/|g" "$root/$doc/examples/systemd/$unit" > "$scratch/units/$unit"
done
verified=$(cd "$scratch/units" &&
  MANPATH="$prefix/share/man" systemd-analyze verify korvan.service korvan.timer 2>&1) ||
  fail "systemd-analyze verify: $verified"
[ -z "$verified" ] || fail "systemd-analyze verify: $verified"
grep -q '^SuccessExitStatus' "$scratch/units/korvan.service" &&
  fail "korvan.service takes an exit status other than 0 for success"
# The sandbox as systemd rates it (0 is the safest, 10 the least safe).
exposure=$(cd "$scratch/units" && systemd-analyze security --offline=true korvan.service 2>&1 |
  sed -n 's/^.* for korvan\.service: \([0-9.]*\) .*$/\1/p')
[ -n "$exposure" ] && awk -v level="$exposure" 'BEGIN { exit !(level <= 2.0) }' ||
  fail "korvan.service's exposure is ${exposure:-not rated}, above 2.0"

# The documents fit a package user: the README speaks of no source folder's scripts,
# and the copyright is the project's MIT licence, word for word.
grep -q 'scripts/' "$root/$doc/README.md" && fail "the installed README speaks of the source's scripts"
grep -qx 'License: Expat' "$root/$doc/copyright" || fail "the copyright names no Expat licence"
sed -n '/^ Permission/,$p' "$root/$doc/copyright" | sed 's/^ //; s/^\.$//' >"$scratch/licence"
sed -n '/^Permission/,$p' "$source/LICENSE" | cmp -s - "$scratch/licence" ||
  fail "the copyright's licence text is not the one in LICENSE"
grep -q "^Copyright: .*The korvan authors\$" "$root/$doc/copyright" ||
  fail "the copyright does not name The korvan authors"

# The package.
(cd "$build" && cpack -B "$scratch/package" >/dev/null)
deb=$(ls "$scratch/package"/*.deb)
[ "$(basename "$deb")" = "korvan_$(dpkg-deb -f "$deb" Version)_$(dpkg --print-architecture).deb" ] ||
  fail "the package is named $(basename "$deb")"
contents=$(dpkg -c "$deb")
for file in $installed; do
  echo "$contents" | grep -q "\./$file\$" || fail "not in the package: $file"
done
mkdir "$scratch/unpacked"
dpkg-deb -x "$deb" "$scratch/unpacked"
for program in korvan korvan-command; do
  elf="$scratch/unpacked/usr/bin/$program"
  readelf -SW "$elf" | grep -qE '\.(symtab|debug_info) ' && fail "$program is not stripped"
  [ "$hardening" = hardened ] || continue
  readelf -hW "$elf" | grep -q 'Type: *DYN' || fail "$program is not position-independent"
  readelf -lW "$elf" | grep -q GNU_RELRO || fail "$program has no read-only relocations"
  readelf -dW "$elf" | grep -q BIND_NOW || fail "$program is not bound at start"
  readelf -sW --dyn-syms "$elf" | grep -q __stack_chk_fail || fail "$program has no stack protector"
done
# The hardening flags are the ones Debian's dpkg-buildflags gives with every hardening
# feature on (its optimisation, debug and file-name flags are the build type's affair).
if [ "$hardening" = hardened ]; then
  for flag in $(for kind in CPPFLAGS CXXFLAGS LDFLAGS; do
    DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$kind"
  done); do
    case "$flag" in -g | -O* | -ffile-prefix-map=* | -fdebug-prefix-map=* | -Wdate-time) continue ;; esac
    grep -rqF --include=build.ninja --include=flags.make --include=link.txt -- "$flag" "$build" ||
      fail "the build lacks $flag, which dpkg-buildflags gives"
  done
fi
[ -s "$build/korvan" ] && readelf -SW "$build/korvan" | grep -q '\.debug_info ' ||
  fail "the build's own korvan lost its debug information"

# lintian: no error, and no warning but the ones the project's owner has to settle
# (the package's first changelog entry closes no bug of an intent to package: only the
# owner can tell whether the package goes to Debian).
owners="initial-upload-closes-no-bugs"
tags=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v '^running with root privileges') || true
echo "$tags"
echo "$tags" | grep -q '^E: ' && fail "lintian reports errors"
for tag in $(echo "$tags" | sed -n 's/^W: korvan: \([^ ]*\).*/\1/p'); do
  echo " $owners " | grep -q " $tag " || fail "lintian warns: $tag"
done
echo "installed and packaged ($(stat -c %s "$deb") bytes)"
