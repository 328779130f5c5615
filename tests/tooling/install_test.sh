#!/usr/bin/env bash
# `cmake --install` of the build into a temporary prefix: the executable, the launcher entry and
# the AppStream metainfo (each accepted by its validator, each naming the others as installed)
# and the application icon at every size of the hicolor theme, each a PNG of that size.
# usage: install_test.sh <cmake> <build dir> <application id>
set -uo pipefail
cmake="$1" build="$2" id="$3"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=1; }

"$cmake" --install "$build" --prefix "$prefix" >"$prefix/install.log" 2>&1 ||
    { cat "$prefix/install.log"; fail "cmake --install failed"; exit 1; }

[ -x "$prefix/bin/varnel" ] || fail "no executable bin/varnel"

entry="$prefix/share/applications/$id.desktop"
if [ -f "$entry" ]; then
    # Hints (two main categories, Office and Utility, are asked for) are not faults.
    output="$(desktop-file-validate "$entry" 2>&1)" || fail "desktop-file-validate: $output"
    grep -v ': hint: ' <<<"$output" | grep . && fail "desktop-file-validate reported the above"
    grep -qx "Exec=varnel" "$entry" || fail "the entry does not start bin/varnel"
    grep -qx "Icon=$id" "$entry" || fail "the entry's icon is not $id"
    grep -qx "Categories=Office;Utility;" "$entry" || fail "the entry's categories"
    grep -q "^Name=." "$entry" && grep -q "^Comment=." "$entry" || fail "the entry lacks a name or comment"
else
    fail "no launcher entry share/applications/$id.desktop"
fi

metainfo="$prefix/share/metainfo/$id.metainfo.xml"
if [ -f "$metainfo" ]; then
    output="$(appstreamcli validate --no-net --strict "$metainfo" 2>&1)" ||
        fail "appstreamcli validate: $output"
    grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
        fail "the metainfo does not launch $id.desktop"
    grep -q "@[A-Z_]*@" "$metainfo" && fail "the metainfo holds an unreplaced @VARIABLE@"
else
    fail "no metainfo share/metainfo/$id.metainfo.xml"
fi

for size in 16 22 24 32 48 64 128 256 512; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
    if [ ! -f "$icon" ]; then
        fail "no icon ${size}x${size}"
        continue
    fi
    # A PNG's width and height are the two big-endian words after its IHDR tag.
    read -r signature width height < <(python3 -c '
import struct, sys
data = open(sys.argv[1], "rb").read(24)
print(data[1:4].decode("latin-1"), *struct.unpack(">II", data[16:24]))' "$icon")
    [ "$signature $width $height" = "PNG $size $size" ] ||
        fail "icon ${size}x${size} is '$signature' of ${width}x${height}"
done

[ "$failures" -eq 0 ] && echo "all cases passed"
exit "$failures"
