#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when some
# are missing. The FUSE FAT and exFAT drivers with their image makers serve
# the file operation tests on those file systems; iproute2 the tests' own
# network between two namespaces, nftables its packet loss. With --bench:
# what the benchmarks need besides (curl fetches from the file server, nginx
# is the HTTP bench's baseline).
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev
    libpugixml-dev libmicrohttpd-dev libpcre2-dev libglib2.0-dev
    fonts-noto-cjk qt6-translations-l10n qt6-l10n-tools
    libzbar-dev libqrencode-dev xvfb xauth
    fusefat exfat-fuse dosfstools exfatprogs iproute2 nftables
)
if [[ "${1:-}" == "--bench" ]]; then
    packages=(curl nginx-light)
fi

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
