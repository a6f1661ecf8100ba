#!/usr/bin/env bash
# The package holds every installed file at its standard path and carries
# the control fields that a package manager shows and resolves.
source "$(dirname "$0")/lib.sh"
need dpkg-deb
deb=$(deb_path)

dpkg-deb --contents "$deb" >"$scratch/contents"
# Regular files as "mode owner/group path".
awk '$1 ~ /^-/ { print $1, $2, $6 }' "$scratch/contents" | sort >"$scratch/files"

expected=(
  "-rwxr-xr-x root/root ./usr/bin/quillmere"
  "-rw-r--r-- root/root ./usr/share/applications/$QM_DESKTOP_ENTRY"
  "-rw-r--r-- root/root ./usr/share/metainfo/$QM_APP_IDENTIFIER.metainfo.xml"
  "-rw-r--r-- root/root ./usr/share/man/man1/quillmere.1.gz"
  "-rw-r--r-- root/root ./usr/share/doc/quillmere/copyright"
  "-rw-r--r-- root/root ./usr/share/doc/quillmere/changelog.gz"
  "-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/$QM_APP_IDENTIFIER.svg"
)
for size in 16 32 48 64 128 256; do
  expected+=("-rw-r--r-- root/root ./usr/share/icons/hicolor/${size}x${size}/apps/$QM_APP_IDENTIFIER.png")
done
missing=0
for entry in "${expected[@]}"; do
  if ! grep -qxF -- "$entry" "$scratch/files"; then
    echo "missing from the package: $entry" >&2
    missing=1
  fi
done
if [ $missing -ne 0 ]; then
  cat "$scratch/contents" >&2
  fail "the package lacks files"
fi

field() { dpkg-deb --field "$deb" "$1"; }
check_field() {
  local name=$1 want=$2 got
  got=$(field "$name")
  [ "$got" = "$want" ] || fail "control field $name is '$got', expected '$want'"
}
check_field Package quillmere
check_field Version "$QM_PACKAGE_VERSION"
check_field Section web
check_field Recommends 'xdg-desktop-portal-gtk, hunspell-en-us'
[ -n "$(field Maintainer)" ] || fail "no Maintainer field"
[ "$(field Homepage)" = "https://quillmere.com/" ] || fail "Homepage is '$(field Homepage)'"

# The synopsis is the package description; the long part follows as
# continuation lines.
description=$(field Description)
[ "$(head -n1 <<<"$description")" = "Quillmere desktop application" ] ||
  fail "description synopsis is '$(head -n1 <<<"$description")'"
[ "$(wc -l <<<"$description")" -ge 2 ] || fail "description has no long part"

# dpkg-shlibdeps found the libraries the program links against.
depends=$(field Depends)
# The page sandbox's programs are named by the package itself.
for lib in libgtk-3-0 libwebkit2gtk-4.1-0 libc6 bubblewrap xdg-dbus-proxy; do
  grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
echo "package contents and control fields are as expected"
