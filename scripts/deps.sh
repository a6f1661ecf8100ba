#!/usr/bin/env bash
# Installs Debian packages when any of them is missing. Usage: deps.sh build|demo|test|bench
# (demo: the build's and Node for the demo's server, demo/serve.mjs; bench: the
# test's and what bench/link.py needs for its emulated link; dnsmasq-base is
# the resolver alone, without the system service the dnsmasq package starts).
# bubblewrap and xdg-dbus-proxy make the sandbox every web process runs in:
# without them the program shows no page, so every use installs them.
set -euo pipefail
build=(cmake ninja-build g++ pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev
       libbrotli-dev brotli nlohmann-json3-dev libdbus-1-dev libenchant-2-dev libglib2.0-dev-bin libx11-dev
       bubblewrap xdg-dbus-proxy)
test=(clang-format clang-tidy python3 libgtest-dev libgmock-dev googletest clang libclang-rt-14-dev
      xvfb xauth x11-utils xdotool
      libx11-dev libxdamage-dev webkit2gtk-driver dbus dbus-x11 python3-dbus python3-gi gir1.2-gtk-3.0 nodejs
      weston imagemagick desktop-file-utils appstream lintian dpkg-dev file man-db librsvg2-bin
      hunspell-en-us openbox procps util-linux mount)
demo=(nodejs)
bench=(vde2 dnsmasq-base openssl iproute2 iputils-ping tcpdump util-linux)
want=("${build[@]}")
case "${1:-build}" in
  build) ;;
  demo) want+=("${demo[@]}") ;;
  test) want+=("${test[@]}") ;;
  bench) want+=("${test[@]}" "${bench[@]}") ;;
  *) echo "usage: deps.sh build|demo|test|bench" >&2; exit 2 ;;
esac
missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
