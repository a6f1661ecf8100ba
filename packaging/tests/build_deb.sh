#!/usr/bin/env bash
# Builds the Debian package from the build tree's install rules.
source "$(dirname "$0")/lib.sh"
need cpack dpkg-deb dpkg-shlibdeps
rm -f "$QM_PACKAGE_DIR"/quillmere_*.deb
if ! cpack --config "$QM_BUILD_DIR/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  fail "cpack could not build the package"
fi
deb=$(deb_path)
echo "built $deb"
dpkg-deb --info "$deb"
