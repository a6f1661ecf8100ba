# Shared helpers of the packaging tests. Each test is a bash script run by
# ctest with QM_BUILD_DIR, QM_SOURCE_DIR, QM_PACKAGE_DIR, QM_PACKAGE_VERSION,
# QM_APP_IDENTIFIER and QM_DESKTOP_ENTRY in its environment.
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps.sh test installs it)"
  done
}

# A scratch directory removed when the test ends.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/qm-packaging-XXXXXX")
cleanup_steps=()
run_cleanup() {
  local step
  for step in "${cleanup_steps[@]}"; do eval "$step" || true; done
  rm -rf "$scratch"
}
trap run_cleanup EXIT

# The one .deb that the packaging.deb test built.
deb_path() {
  local debs=("$QM_PACKAGE_DIR"/quillmere_"$QM_PACKAGE_VERSION"_*.deb)
  [ -f "${debs[0]}" ] || fail "no package in $QM_PACKAGE_DIR (the packaging.deb test builds it)"
  [ ${#debs[@]} -eq 1 ] || fail "more than one package in $QM_PACKAGE_DIR: ${debs[*]}"
  echo "${debs[0]}"
}

# Unpacks the package into a scratch root and prints the root.
unpack_package() {
  local root=$scratch/root
  mkdir -p "$root"
  dpkg-deb -x "$(deb_path)" "$root"
  echo "$root"
}

# The value of KEY in the [Desktop Entry] group of a desktop file.
desktop_key() {
  awk -v key="$2" -F= '
    /^\[/ { in_group = ($0 == "[Desktop Entry]"); next }
    in_group && $1 == key { sub(/^[^=]*=/, ""); print; exit }' "$1"
}
