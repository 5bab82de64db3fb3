# Shared by scripts/run and scripts/test: installs what the build needs and
# builds into a folder. Sourced, not run.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
PACKAGES="build-essential cmake libfltk1.3-dev libgtest-dev libbenchmark-dev libfftw3-dev xvfb xdotool clang libclang-rt-14-dev libomp-dev desktop-file-utils libcli11-dev nlohmann-json3-dev libpng-dev libssl-dev optipng pybind11-dev python3-dev python3-numpy python3-pytest python3-dask python3-distributed gwyddion libglib2.0-bin shared-mime-info"
JOBS=$(nproc 2>/dev/null || echo 2)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
    local missing=""
    for p in $PACKAGES; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    if [ -n "$missing" ]; then
        echo "Installing:$missing"
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
    fi
}

# build_tree FOLDER [cmake options...]
build_tree() {
    local dir="$1"
    shift
    cmake -S "$ROOT" -B "$ROOT/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAFM_NATIVE=ON "$@" >/dev/null
    cmake --build "$ROOT/$dir" -j "$JOBS"
}

# python_tests FOLDER: the Python module's tests (tests/python) with the
# system's Python on the module of that build folder. pytest's status 5 (no
# test collected) is no failure; any other but 0 is.
python_tests() {
    local status=0
    echo "== Python module tests ($1)"
    AFM_BUILD_DIR="$ROOT/$1" /usr/bin/python3 -m pytest -q -p no:cacheprovider "$ROOT/tests/python" || status=$?
    [ "$status" -eq 0 ] || [ "$status" -eq 5 ]
}

# Starts a virtual X display when none is set; it ends with the script.
ensure_display() {
    [ -n "${DISPLAY:-}" ] && return 0
    local n=99
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    XVFB_PID=$!
    trap 'kill $XVFB_PID 2>/dev/null' EXIT
    for _ in $(seq 50); do
        [ -e "/tmp/.X11-unix/X$n" ] && break
        sleep 0.1
    done
    export DISPLAY=":$n"
    echo "Virtual display $DISPLAY started"
}
