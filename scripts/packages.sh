# Installs the Debian packages a command needs: with apt-get as root, otherwise prints the line.
ensure_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}" >&2
        export DEBIAN_FRONTEND=noninteractive
        apt-get install -y --no-install-recommends "${missing[@]}" >&2 ||
            { apt-get update >&2 && apt-get install -y --no-install-recommends "${missing[@]}" >&2; }
    else
        echo "These Debian packages are missing. Install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
}

BUILD_PACKAGES=(g++ cmake make)
# The benchmarks, which the tests build too: their peer libraries (the program uses none).
BENCH_PACKAGES=(g++ cmake make pkg-config libncurses-dev ncurses-base ncurses-term libvterm-dev strace
                libslang2-dev libtickit-dev libtermbox-dev)
# libclang-rt-14-dev: the header the fuzz targets plan their input with, also under g++.
# dpkg-dev: dpkg-shlibdeps, for the versioned dependencies of the install test's .deb.
TEST_PACKAGES=(g++ cmake make pkg-config libgtest-dev libvterm-dev libncurses-dev ncurses-base ncurses-term python3 bible-kjv bible-kjv-text strace tmux
               libclang-rt-14-dev dpkg-dev libslang2-dev libtickit-dev libtermbox-dev)
# The real-terminal matrix (tests/terminals): a display, real key events, screenshots, the
# font, a session bus for GNOME Terminal, Mesa's software GL for the GL terminals, and the
# terminals themselves.
TERMINAL_TEST_PACKAGES=(xvfb xdotool imagemagick x11-apps fonts-dejavu-core dbus libgl1-mesa-dri
                        xterm rxvt-unicode stterm kitty alacritty konsole gnome-terminal zutty mlterm)
# The browser edition: the compiler, its JavaScript parser, the minifier, the compressor,
# the fonts.
WEB_PACKAGES=(emscripten node-acorn node-terser brotli xfonts-terminus-dos console-setup-linux python3)
# The test browsers, and the virtual display and real key events of the headed tests.
WEB_TEST_PACKAGES=("${WEB_PACKAGES[@]}" chromium firefox-esr xvfb xdotool)
# scripts/debian-package: the tools, and the Build-Depends of debian/control.
DEBIAN_PACKAGES=(dpkg-dev debhelper lintian cmake console-setup-linux emscripten node-acorn node-terser brotli python3 xfonts-terminus-dos
                 bible-kjv libgtest-dev libncurses-dev libvterm-dev ncurses-term pkg-config)

# npm for the browser tests' driver, from Debian when no Node.js with npm is installed.
ensure_npm() {
    command -v npm >/dev/null || ensure_packages nodejs npm
}

# Installs puppeteer-core from the committed lock into DIR/node_modules (again only when the
# lock changed). The lock must name no registry: npm resolves from its configured one.
ensure_web_test_modules() {
    local root=$1 dir=$2
    if grep -q '"resolved"' "$root/tests/web/package-lock.json"; then
        echo "tests/web/package-lock.json must not record \"resolved\" URLs" >&2
        exit 1
    fi
    ensure_npm
    mkdir -p "$dir"
    if ! cmp -s "$root/tests/web/package-lock.json" "$dir/package-lock.json" || [ ! -d "$dir/node_modules/puppeteer-core" ]; then
        cp "$root/tests/web/package.json" "$root/tests/web/package-lock.json" "$dir/"
        (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error >&2)
    fi
}
