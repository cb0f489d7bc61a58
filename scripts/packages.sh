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
# libclang-rt-14-dev: the header the fuzz targets plan their input with, also under g++.
TEST_PACKAGES=(g++ cmake make pkg-config libgtest-dev libvterm-dev libncurses-dev ncurses-base ncurses-term python3 bible-kjv bible-kjv-text strace
               libclang-rt-14-dev)
