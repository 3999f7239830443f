#!/bin/sh
# Makes (or finds again) a minimal Debian 12 root with systemd, for booting under
# User-Mode Linux: debootstrap's minbase variant with systemd, systemd-sysv and dbus,
# from the Debian mirror that this machine's apt sources name.
# Usage: debian-root.sh CACHE-DIRECTORY
# Prints the root's directory (CACHE-DIRECTORY/root). A root made earlier is used again
# while its recipe (suite, packages, mirror and this script) is the same; another
# recipe, or a debootstrap that did not finish, makes it anew. Runs of it in the same
# cache wait for each other.
set -eu
cache="$1"
suite=bookworm
packages=systemd,systemd-sysv,dbus
for tool in debootstrap flock sha256sum; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps" >&2; exit 1; }
done

# The first Debian mirror in the apt sources that serves the suite's main component:
# deb822 stanzas in sources.list.d/*.sources, one-line entries in sources.list and
# sources.list.d/*.list.
mirror() {
  {
    for file in /etc/apt/sources.list.d/*.sources; do
      [ -f "$file" ] || continue
      awk -v suite="$suite" '
        function flush() {
          if (types ~ /(^| )deb( |$)/ && suites ~ "(^| )" suite "( |$)" &&
              components ~ /(^| )main( |$)/ && enabled != "no")
            print uris
          types = suites = components = uris = ""; enabled = "yes"
        }
        BEGIN { enabled = "yes" }
        /^[ \t]*#/ { next }
        /^[ \t]*$/ { flush(); next }
        {
          key = tolower($1); sub(/:$/, "", key)
          value = $0; sub(/^[^:]*:[ \t]*/, "", value)
          if (key == "types") types = value
          else if (key == "suites") suites = value
          else if (key == "components") components = value
          else if (key == "uris") uris = value
          else if (key == "enabled") enabled = tolower(value)
        }
        END { flush() }' "$file" | tr ' ' '\n'
    done
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$file" ] || continue
      # deb [options] URI SUITE COMPONENT...
      sed -e 's/#.*//' -e 's/\[[^]]*\]//' "$file" |
        awk -v suite="$suite" '$1 == "deb" && $3 == suite {
          for (i = 4; i <= NF; i++) if ($i == "main") { print $2; break } }'
    done
  } | grep -E '^(https?|file)://' | head -n 1
}
url=$(mirror)
[ -n "$url" ] || {
  echo "no Debian mirror for $suite main in /etc/apt/sources.list or /etc/apt/sources.list.d" >&2
  exit 1
}
# apt's own proxy, when it has one, serves debootstrap too.
if command -v apt-config >/dev/null; then
  proxy=""
  eval "$(apt-config shell proxy Acquire::http::Proxy)"
  [ -z "$proxy" ] || export http_proxy="$proxy"
fi

recipe="$suite $packages $url $(sha256sum "$0" | cut -d' ' -f1)"
mkdir -p "$cache"
exec 9>"$cache/lock"
flock 9
if [ -f "$cache/recipe" ] && [ "$(cat "$cache/recipe")" = "$recipe" ] &&
  [ -x "$cache/root/lib/systemd/systemd" ]; then
  echo "$cache/root"
  exit 0
fi
rm -rf "$cache/root" "$cache/recipe" "$cache/debootstrap.log"
echo "debootstrap $suite from $url into $cache/root" >&2
debootstrap --variant=minbase --include="$packages" "$suite" "$cache/root" "$url" \
  >"$cache/debootstrap.log" 2>&1 || {
  tail -n 20 "$cache/debootstrap.log" >&2
  echo "debootstrap failed (the whole log: $cache/debootstrap.log)" >&2
  exit 1
}
echo "$recipe" >"$cache/recipe"
echo "$cache/root"
