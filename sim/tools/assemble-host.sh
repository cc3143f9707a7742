#!/usr/bin/env bash
# assemble-host.sh SCENARIO DEST [BUILD_DIR]
# Builds DEST from sim/hosts/SCENARIO: the scenario it inherits from first
# (a file "inherits" naming it), then its own files, then what the build
# generated for it (BUILD_DIR/gen/hosts/SCENARIO).
set -euo pipefail
sim="$(cd "$(dirname "$0")/.." && pwd)"
scenario="$1" dest="$2" build="${3:-}"

overlay() {
  local name="$1" src="$sim/hosts/$1"
  [ -d "$src" ] || { echo "assemble-host: no scenario $name" >&2; exit 2; }
  if [ -f "$src/inherits" ]; then overlay "$(tr -d ' \n' < "$src/inherits")"; fi
  cp -a "$src/." "$dest/"
  if [ -n "$build" ] && [ -d "$build/gen/hosts/$name" ]; then
    cp -a "$build/gen/hosts/$name/." "$dest/"
  fi
}

rm -rf "$dest"
mkdir -p "$dest"
overlay "$scenario"
rm -f "$dest/inherits"
mkdir -p "$dest/root/opt/ozrqex/tmp" "$dest/root/var/run" "$dest/root/var/log"
: > "$dest/commands.log"

# Vendor-library stand-ins, by the device files the host carries.
mkdir -p "$dest/lib"
if [ -n "$build" ]; then
  while read -r device library; do
    case "$device" in ''|'#'*) continue ;; esac
    if [ -f "$dest/$device" ] && [ -f "$build/sim/lib/$library" ]; then
      cp "$build/sim/lib/$library" "$dest/lib/$library"
    fi
  done < "$sim/tools/vendor-libs.tsv"
  if [ -f "$dest/vendor-libs" ]; then
    while read -r library variant; do
      case "$library" in ''|'#'*) continue ;; esac
      case "$library$variant" in */*|*..*) echo "assemble-host: bad vendor-libs line: $library $variant" >&2; exit 2 ;; esac
      rm -f "$dest/lib/$library"
      if [ "$variant" != absent ]; then
        [ -f "$build/sim/lib/$variant/$library" ] ||
          { echo "assemble-host: no variant $variant of $library" >&2; exit 2; }
        cp "$build/sim/lib/$variant/$library" "$dest/lib/$library"
      fi
    done < "$dest/vendor-libs"
  fi
fi

# Fibre Channel vendor libraries: each path under /usr/lib/qexsim/ that the
# scenario's hba.conf names gets a copy of the HBA stand-in (the build without
# HBA_RegisterLibrary when its name holds "noreg"; none when it holds "missing").
hbaconf="$dest/root/opt/ozrqex/data/hba.conf"
if [ -n "$build" ] && [ -f "$hbaconf" ]; then
  while read -r _ hbapath _; do
    case "$hbapath" in /usr/lib/qexsim/*) ;; *) continue ;; esac
    hbafile="$(basename "$hbapath")"
    case "$hbafile" in *missing*) continue ;; *noreg*) hbavariant=libqexsimhba-noreg.so ;; *) hbavariant=libqexsimhba.so ;; esac
    mkdir -p "$dest/root/usr/lib/qexsim"
    cp "$build/sim/lib/$hbavariant" "$dest/root/usr/lib/qexsim/$hbafile"
  done < <(grep -v '^#' "$hbaconf")
fi
