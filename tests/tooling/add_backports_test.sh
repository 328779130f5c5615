#!/usr/bin/env bash
# scripts/add-backports on sample apt configurations, each in a folder of its own.
# usage: add_backports_test.sh <path to scripts/add-backports>
set -uo pipefail
tool="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL $case_name: $*"
    failures=$((failures + 1))
}

# new_case NAME: a fresh root with an empty etc/apt/sources.list.d.
new_case() {
    case_name="$1"
    root="$work/$1"
    mkdir -p "$root/etc/apt/sources.list.d"
}

# expect_written FILE (relative to sources.list.d) with the expected content on stdin.
expect_written() {
    local expected actual
    expected="$(cat)"
    if ! output="$("$tool" "$root" 2>&1)"; then
        fail "exited with an error: $output"
        return
    fi
    actual="$(cat "$root/etc/apt/sources.list.d/$1" 2>/dev/null)" || {
        fail "wrote no $1 (output: $output)"
        return
    }
    [ "$actual" = "$expected" ] || fail "$1 differs:"$'\n'"$actual"$'\n'"--- expected:"$'\n'"$expected"
}

# expect_refused: fails with the message that names the missing source, writes nothing.
expect_refused() {
    local before
    before="$(find "$root" -type f | sort)"
    if output="$("$tool" "$root" 2>&1)"; then
        fail "succeeded: $output"
    fi
    [[ "$output" == *"No Debian bookworm source is configured"* ]] || fail "message: $output"
    [ "$(find "$root" -type f | sort)" = "$before" ] || fail "wrote a file"
}

new_case one_line_with_options
cat >"$root/etc/apt/sources.list" <<'EOF'
# deb http://old.example/debian bookworm main
deb-src http://src.example/debian bookworm main
deb http://security.example/debian-security bookworm-security main
deb [ arch=amd64 signed-by=/usr/share/keyrings/mirror.gpg ] http://mirror.example/debian bookworm main contrib # the mirror
deb http://second.example/debian bookworm main
EOF
expect_written bookworm-backports.list <<'EOF'
# Added by varnel's scripts/setup from /etc/apt/sources.list.
deb [ arch=amd64 signed-by=/usr/share/keyrings/mirror.gpg ] http://mirror.example/debian bookworm-backports main
EOF

new_case deb822_signed_by_path
cat >"$root/etc/apt/sources.list.d/debian.sources" <<'EOF'
Types: deb
URIs: http://security.example/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb deb-src
# a snapshot comment
URIs: http://mirror.example/debian
Suites: bookworm bookworm-updates
Components: main non-free-firmware
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
expect_written bookworm-backports.sources <<'EOF'
# Added by varnel's scripts/setup from /etc/apt/sources.list.d/debian.sources.
Types: deb
URIs: http://mirror.example/debian
Suites: bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF

new_case deb822_inline_key_and_disabled_stanza
cat >"$root/etc/apt/sources.list.d/a-disabled.sources" <<'EOF'
Enabled: no
Types: deb
URIs: http://disabled.example/debian
Suites: bookworm
Components: main
EOF
cat >"$root/etc/apt/sources.list.d/mirror.sources" <<'EOF'
types: deb
uris: https://mirror.example/debian
suites: bookworm
architectures: amd64
signed-by:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGPL0BUBEADmW5NdOOHwPIJlgPu6JDcKw/NZJPR8lsD3K87ZM18gzyQZJD+w
 -----END PGP PUBLIC KEY BLOCK-----
EOF
expect_written bookworm-backports.sources <<'EOF'
# Added by varnel's scripts/setup from /etc/apt/sources.list.d/mirror.sources.
Types: deb
uris: https://mirror.example/debian
Suites: bookworm-backports
architectures: amd64
signed-by:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGPL0BUBEADmW5NdOOHwPIJlgPu6JDcKw/NZJPR8lsD3K87ZM18gzyQZJD+w
 -----END PGP PUBLIC KEY BLOCK-----
Components: main
EOF

new_case already_configured
cat >"$root/etc/apt/sources.list.d/debian.sources" <<'EOF'
Types: deb
URIs: http://mirror.example/debian
Suites: bookworm bookworm-backports
Components: main
EOF
if ! output="$("$tool" "$root" 2>&1)"; then fail "exited with an error: $output"; fi
[ "$(ls "$root/etc/apt/sources.list.d")" = "debian.sources" ] || fail "wrote a second source"

new_case no_bookworm_source
cat >"$root/etc/apt/sources.list" <<'EOF'
# deb http://mirror.example/debian bookworm main
deb-src http://mirror.example/debian bookworm main
deb http://mirror.example/debian-security bookworm-security main
EOF
cat >"$root/etc/apt/sources.list.d/other.sources" <<'EOF'
Types: deb
URIs: https://deb.example.com/node
Suites: nodistro
Components: main
EOF
expect_refused

new_case no_apt_folder
rm -rf "$root/etc"
expect_refused

[ "$failures" -eq 0 ] && echo "all cases passed"
exit $((failures > 0))
