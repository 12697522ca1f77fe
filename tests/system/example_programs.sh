#!/usr/bin/env bash
# The example programs of examples/ checked by the conformance runner, in copies so that what they
# write (the pictures example saves the screen) stays out of the source tree: once with the media
# files they ship, once with media made again by scripts/make_example_media.sh, so the script and
# the shipped files both keep working with the examples.
# Usage: example_programs.sh QMTEST
set -euo pipefail
qmtest="$1"
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QUILLMOOR_HEADLESS=1
status=0

mkdir "$work/shipped" "$work/made"
cp -r "$root/examples/." "$work/shipped/"
echo "With the shipped media:"
"$qmtest" "$work/shipped" || status=1

cp "$root"/examples/*.qma "$work/made/"
"$root/scripts/make_example_media.sh" "$work/made/media"
echo "With the media made again:"
"$qmtest" "$work/made" || status=1
exit "$status"
