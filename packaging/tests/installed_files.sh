#!/usr/bin/env bash
# The desktop entry, the metainfo file and the manual page from the package
# pass their validators without warnings, and they agree with each other and
# with the icons about the program's one identity.
source "$(dirname "$0")/lib.sh"
need dpkg-deb dpkg-parsechangelog desktop-file-validate appstreamcli man file
root=$(unpack_package)
share=$root/usr/share
entry=$share/applications/$QM_DESKTOP_ENTRY
metainfo=$share/metainfo/$QM_APP_IDENTIFIER.metainfo.xml

# desktop-file-validate exits 0 on warnings, so its output has to be empty
# of them as well.
out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $out"
grep -qE 'error|warning' <<<"$out" && fail "desktop-file-validate: $out"

out=$(appstreamcli validate --no-net --pedantic --no-color "$metainfo" 2>&1) ||
  fail "appstreamcli validate: $out"
grep -qE '^ *[EW]: ' <<<"$out" && fail "appstreamcli validate: $out"
# The tree check follows the launchable to the desktop entry and the icon.
out=$(appstreamcli validate-tree --no-net --no-color "$root" 2>&1) ||
  fail "appstreamcli validate-tree: $out"
grep -qE '^ *[EW]: ' <<<"$out" && fail "appstreamcli validate-tree: $out"

out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$share/man/man1/quillmere.1.gz" 2>&1 >/dev/null)
[ -z "$out" ] || fail "the manual page has formatting warnings: $out"

# One identity: the application identifier. Under X11 the dock matches the
# window's WM_CLASS (or _GTK_APPLICATION_ID) to StartupWMClass or the entry's
# name; under Wayland it matches the app id to the entry's basename.
exec_line=$(desktop_key "$entry" Exec)
[ "$exec_line" = quillmere ] || fail "Exec is '$exec_line'; the program takes no arguments"
[ -x "$root/usr/bin/$exec_line" ] || fail "Exec names no installed program"
wm_class=$(desktop_key "$entry" StartupWMClass)
[ "$wm_class" = "$QM_APP_IDENTIFIER" ] || fail "StartupWMClass '$wm_class' is not $QM_APP_IDENTIFIER"
[ "$QM_DESKTOP_ENTRY" = "$QM_APP_IDENTIFIER.desktop" ] ||
  fail "the desktop entry $QM_DESKTOP_ENTRY is not named after $QM_APP_IDENTIFIER"
[ "$(desktop_key "$entry" Icon)" = "$QM_APP_IDENTIFIER" ] || fail "the entry's icon is not $QM_APP_IDENTIFIER"

id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$metainfo")
[ "$id" = "$QM_APP_IDENTIFIER" ] || fail "metainfo id is '$id'"
launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
[ "$launchable" = "$QM_DESKTOP_ENTRY" ] || fail "metainfo launchable is '$launchable'"
release=$(sed -n 's:.*<release version="\([^"]*\)".*:\1:p' "$metainfo")
[ "$release" = "$QM_PACKAGE_VERSION" ] || fail "metainfo release '$release' is not the package version"
# The newest changelog entry is this release, of the metainfo's date.
zcat "$root/usr/share/doc/quillmere/changelog.gz" >"$scratch/changelog"
changelog_version=$(dpkg-parsechangelog -l "$scratch/changelog" -S Version)
[ "$changelog_version" = "$QM_PACKAGE_VERSION" ] ||
  fail "the changelog's newest entry is $changelog_version, not $QM_PACKAGE_VERSION"
changelog_date=$(date -u -d "$(dpkg-parsechangelog -l "$scratch/changelog" -S Date)" +%F)
release_date=$(sed -n 's:.*<release version="[^"]*" date="\([^"]*\)".*:\1:p' "$metainfo")
[ "$changelog_date" = "$release_date" ] ||
  fail "metainfo release date $release_date is not the changelog's $changelog_date"

# Every icon the entry names is there, at the size its directory says.
icon=$(desktop_key "$entry" Icon)
hicolor=$share/icons/hicolor
[ -f "$hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon.svg"
for size in 16 32 48 64 128 256; do
  png=$hicolor/${size}x${size}/apps/$icon.png
  [ -f "$png" ] || fail "no ${size}px icon $icon.png"
  file -b "$png" | grep -qF "PNG image data, $size x $size, 8-bit/color RGBA" ||
    fail "$png is not a ${size}x${size} RGBA PNG: $(file -b "$png")"
done
echo "installed files validate and agree"
