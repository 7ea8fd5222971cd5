# Sourced by the scripts that need a virtual X display:
#   source scripts/xvfb.sh; start_xvfb WIDTHxHEIGHT   # sets DISPLAY and xvfb_pid
# The caller kills "$xvfb_pid" when it is done. The server is never reset between clients, so a
# program started after another one has closed is not refused for a moment.
start_xvfb() {
    local size=${1:-1280x800}
    local display=
    for n in $(seq 99 140); do
        if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=$n; break; fi
    done
    if [ -z "$display" ]; then
        echo "no free X display number" >&2
        return 1
    fi
    # 96 dpi, as a desktop that sets nothing: Xvfb's own screen size in millimetres would
    # otherwise give the launcher a scale factor of 1.1.
    Xvfb ":$display" -screen 0 "${size}x24" -dpi 96 -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        if [ -e "/tmp/.X11-unix/X$display" ]; then
            export DISPLAY=":$display"
            return 0
        fi
        sleep 0.1
    done
    echo "Xvfb did not start on :$display" >&2
    return 1
}
