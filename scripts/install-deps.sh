#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt that are not installed yet; with --tools
# also the "#tools" lines (what training the tracking models needs).
# Quick when everything is present; works as root on a fresh Debian 12.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tools='s/^#tools[[:space:]]+//'
[ "${1:-}" = "--tools" ] || tools='/^#tools/d'
mapfile -t wanted < <(sed -E -e "$tools" -e 's/#.*//' -e 's/[[:space:]]//g' "$here/packages.txt" | grep -v '^$')

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; then
  "${sudo[@]}" apt-get update
  "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
