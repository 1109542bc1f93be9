#!/usr/bin/env bash
# cmake --install of the build tree BUILD_DIR into a temporary prefix: the
# program, its desktop entry, the icons in every size, the AppStream record
# and the project file type are where a desktop looks, and the validators
# accept them.
#   tests/scripts/tst_install.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: tst_install.sh BUILD_DIR}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

for tool in desktop-file-validate appstreamcli update-mime-database; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"

id=com.vantrelgroup.otvp
share=$prefix/share
[ -x "$prefix/bin/otvp" ] || fail "no program in bin/"
for size in 16 24 32 48 64 128 256 512; do
  png=$share/icons/hicolor/${size}x${size}/apps/$id.png
  [ -s "$png" ] || fail "no ${size}x${size} icon"
  file "$png" | grep -q "PNG image data, $size x $size" || fail "$png is not a $size px PNG: $(file -b "$png")"
done
[ -s "$share/icons/hicolor/scalable/apps/$id.svg" ] || fail "no scalable icon"

desktop=$share/applications/$id.desktop
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate reports: $out"
grep -qx 'Exec=otvp %f' "$desktop" || fail "the entry does not hand the file to the program"
grep -qx 'MimeType=application/x-otvp-project;' "$desktop" || fail "the entry does not name the project type"

appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml" >/dev/null 2>&1 ||
  fail "appstreamcli: $(appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml" 2>&1)"

# The type database builds from the package, and .vcw files map to the type.
XDG_DATA_DIRS=$share update-mime-database "$share/mime" 2>&1 | grep . && fail "update-mime-database complained"
grep -q '^application/x-otvp-project:\*\.vcw$' "$share/mime/globs" || fail "no *.vcw glob for the project type"
echo "PASS: install layout and validators"
