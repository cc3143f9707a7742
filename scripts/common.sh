# Shared by the run scripts: package set-up and the two builds.
# shellcheck shell=bash
QEX_TOP="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
QEX_JOBS="${QEX_JOBS:-$(nproc 2>/dev/null || echo 4)}"

# Installs the Debian packages of scripts/packages.txt that are missing.
qex_install_packages() {
  local missing=()
  while read -r pkg; do
    [ -n "$pkg" ] || continue
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done < "$QEX_TOP/scripts/packages.txt"
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages: ${missing[*]} (run as root to install them)" >&2
    return 0
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# qex_build <build-dir> [cmake options...]
qex_build() {
  local dir="$1"; shift
  cmake -S "$QEX_TOP" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$QEX_JOBS"
}
