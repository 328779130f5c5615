#!/usr/bin/env bash
# The source-list check on a small sample tree: one fault of each kind, then the mended tree.
# usage: source_lists_test.sh <cmake> <path to cmake/VarnelSourceLists.cmake>
set -uo pipefail
source "$(dirname "$0")/expect_faults.sh"
cmake="$1"
check="$2"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/lib/deep" "$root/orphan"
touch "$root"/lib/{a.cpp,a.h,b.cpp,tool.cpp,twice.cpp} "$root/lib/deep/c.cpp" "$root/orphan/x.cpp"
touch "$root/lib/config.h.in"
cat >"$root/CMakeLists.txt" <<'EOF'
add_subdirectory(lib)
add_subdirectory("lib/deep")
add_executable(tool lib/tool.cpp)
EOF
cat >"$root/lib/CMakeLists.txt" <<'EOF'
# b.cpp is only mentioned in this comment,
set_source_files_properties(b.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON) # and named here.
target_sources(lib PRIVATE
    a.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/a.h
    gone.cpp
    twice.cpp
)
configure_file(config.h.in "${CMAKE_CURRENT_BINARY_DIR}/config.h")
set(DATA_DIR "/usr/share/lib" CACHE PATH "Where the data lives")
EOF
cat >"$root/lib/deep/CMakeLists.txt" <<'EOF'
target_sources(lib PRIVATE c.cpp ../twice.cpp)
EOF
echo 'target_sources(lib PRIVATE x.cpp)' >"$root/orphan/CMakeLists.txt"

failures=0
output="$("$cmake" -DROOT="$root" -DFOLDERS="lib;orphan" -P "$check" 2>&1)" && {
    echo "FAIL: the faulty tree passed"
    failures=1
}
expect_faults '^ *(not|listed) ' \
    "not listed in any CMakeLists.txt: lib/b.cpp" \
    "listed 2 times: lib/twice.cpp (in lib/CMakeLists.txt, lib/deep/CMakeLists.txt)" \
    "listed but missing: lib/gone.cpp (in lib/CMakeLists.txt)" \
    "not reached by any add_subdirectory(): orphan/CMakeLists.txt"

# Mended: every file once, the orphan folder reached.
rm "$root/lib/b.cpp"
sed -i '/gone.cpp/d' "$root/lib/CMakeLists.txt"
echo 'target_sources(lib PRIVATE c.cpp)' >"$root/lib/deep/CMakeLists.txt"
echo 'add_subdirectory(orphan)' >>"$root/CMakeLists.txt"
if ! output="$("$cmake" -DROOT="$root" -DFOLDERS="lib;orphan" -P "$check" 2>&1)"; then
    echo "FAIL: the mended tree was refused:"
    echo "$output"
    failures=1
fi
[ "$failures" -eq 0 ] && echo "all cases passed"
exit "$failures"
