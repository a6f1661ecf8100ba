#!/usr/bin/env bash
# Lintian finds no error in the package. Its warnings are shown for the
# record but do not fail the test.
source "$(dirname "$0")/lib.sh"
need lintian
deb=$(deb_path)
status=0
lintian --fail-on error --display-info --tag-display-limit 0 "$deb" || status=$?
[ $status -eq 0 ] || fail "lintian reports errors (status $status)"
