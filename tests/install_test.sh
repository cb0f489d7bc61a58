#!/usr/bin/env bash
# Installs the built program twice, with cmake --install into a scratch prefix and as the
# .deb unpacked into a scratch root, and runs each installed copy from a directory without
# data files: the options, and the full-screen program in a pseudo-terminal.
# Usage: install_test.sh BUILD_DIR E2E_TESTS VERSION. Exit 77: dpkg-deb or dpkg-shlibdeps
# (dpkg-dev) is missing.
set -euo pipefail
build=$1 e2e=$2 version=$3

for tool in dpkg-deb dpkg-shlibdeps; do
    if ! command -v $tool >/dev/null; then
        echo "$tool is missing: skipped"
        exit 77
    fi
done

scratch=$(mktemp -d /tmp/tolvanes-install-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/elsewhere"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# check_tree ROOT: the files of an installed tree under ROOT (bin, share, ...).
check_tree() {
    local root=$1
    [ -x "$root/bin/tolvanes" ] || fail "$root/bin/tolvanes is missing"
    for f in ZU1.DAT ZU11.DAT ZU20.DAT ZU31.DAT; do
        [ -f "$root/share/tolvanes/$f" ] || fail "$root/share/tolvanes/$f is missing"
    done
    if grep -q '^TOLVANES_WEB_SITE:PATH=.' "$build/CMakeCache.txt"; then
        for f in index.html tolvanes.js tolvanes.wasm font.bin data/ZU1.DAT; do
            [ -f "$root/share/tolvanes/web/$f" ] || fail "$root/share/tolvanes/web/$f is missing"
        done
    fi
    local man=$root/share/man/man1/tolvanes.1.gz
    [ -f "$man" ] || fail "$man is missing"
    gzip -t "$man" || fail "$man is not gzip"
    for s in NAME SYNOPSIS DESCRIPTION KEYS FILES ENVIRONMENT "EXIT STATUS" BUGS; do
        zcat "$man" | grep -Eq "^\.SH \"?$s\"?\$" || fail "the man page has no section $s"
    done
    zcat "$man" | grep -q "^\.TH TOLVANES 1 .*\"tolvanes $version\"" || fail "the man page does not name version $version"
    local copyright=$root/share/doc/tolvanes/copyright
    head -n1 "$copyright" 2>/dev/null | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
        fail "$copyright is missing or not machine-readable"
    if command -v man >/dev/null; then
        local warnings
        warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$man" 2>&1 >/dev/null) || fail "man cannot show $man"
        [ -z "$warnings" ] || fail "the man page has faults: $warnings"
    fi
}

# run_installed BIN: the installed program, from a directory that holds no data files.
run_installed() {
    local bin=$1 out
    cd "$scratch/elsewhere"
    out=$("$bin" --version </dev/null) || fail "--version failed"
    [ "$out" = "tolvanes $version" ] || fail "--version said: $out"
    out=$("$bin" --list </dev/null) || fail "--list failed"
    [ "$(printf '%s\n' "$out" | wc -l)" -eq 39 ] || fail "--list gave not 39 lines"
    out=$("$bin" --print 5 </dev/null) || fail "--print 5 failed"
    [ "$(printf '%s\n' "$out" | head -n1)" = "Matthew 13:3-23" ] || fail "--print 5 began: $(printf '%s\n' "$out" | head -n1)"
    out=$("$bin" --help </dev/null) || fail "--help failed"
    printf '%s\n' "$out" | grep -Fqx "  $(cd "$(dirname "$bin")/../share/tolvanes" && pwd -P)" ||
        fail "--help does not name the installed data directory"
    TOLVANES_INSTALLED=$bin "$e2e" --gtest_filter='InstalledProgram.*' --gtest_brief=1 </dev/null ||
        fail "the installed program did not work in a terminal"
    cd - >/dev/null
}

echo "== cmake --install into a scratch prefix"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
check_tree "$scratch/prefix"
run_installed "$scratch/prefix/bin/tolvanes"

echo "== the .deb, unpacked into a scratch root"
(cd "$build" && cpack -G DEB -B "$scratch/package" >/dev/null)
deb=$(find "$scratch/package" -maxdepth 1 -name 'tolvanes_*.deb')
[ -n "$deb" ] || fail "cpack made no .deb"
[ "$(dpkg-deb -f "$deb" Package)" = tolvanes ] || fail "the package is not named tolvanes"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package version is not $version"
# The dependencies are dpkg-shlibdeps's, each with the least version the binary needs.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6; do
    printf '%s\n' "$depends" | tr ',' '\n' | grep -q "^ *$lib (>= [^)]*)\$" || fail "the package depends on: $depends"
done
# The program needs libc and libstdc++ alone (the sanitizers bring their own libraries).
if ! grep -q '^TOLVANES_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
    printf '%s\n' "$depends" | tr ',' '\n' | grep -Ev '^ *(libc6|libgcc-s1|libstdc\+\+6) ' &&
        fail "a dependency beyond libc and libstdc++: $depends"
fi
[ "$(dpkg-deb -f "$deb" Maintainer)" = "TOLVANES maintainers <maintainers@tolvanes.invalid>" ] ||
    fail "the maintainer is $(dpkg-deb -f "$deb" Maintainer)"
dpkg-deb -x "$deb" "$scratch/root"
check_tree "$scratch/root/usr"
run_installed "$scratch/root/usr/bin/tolvanes"

echo "install test passed"
