#!/usr/bin/env bash
# The Windows release under Wine: the launcher built with the Windows kit for the loopback
# content server, its installer, and the installed launcher driven in an X display as a player
# would. One step per call, in this order (ctest runs them as fixtures):
#   wine_release.sh build       build the release folder and the installer, signed with a
#                               throw-away certificate and timestamped by an authority on
#                               loopback, and verify both signatures and their timestamps
#   wine_release.sh install     a fresh Wine prefix whose user name has non-ASCII letters; the
#                               installer run silently; files, Start-menu entry, uninstall key
#   wine_release.sh launcher    the installed launcher against nginx: window, versions, Play,
#                               the demo game, a second launcher, dragging, a cut archive
#   wine_release.sh guard       the single-instance guard: leftovers of a launcher killed with its
#                               session, things that are no plain file in the lock's place, a
#                               launcher of another session; the version plaque without a server
#   wine_release.sh collisions  keys that are one file on Windows: 902, and nothing fetched
#   wine_release.sh long-path   the player's local data folder moved so deep that the game folder
#                               is 267 characters long: every file installs, the game starts
#   wine_release.sh uninstall   the silent uninstaller: the launcher goes, the game folder stays
# Environment (set by tests/windows/CMakeLists.txt): WT_SOURCE_DIR, WT_BUILD_DIR (the Linux build,
# for wt-publish and the test CA), WT_WINE_WORK (this test's folder), WT_WINE_PORT,
# WT_WINDOWS_KIT, WT_TEST_ARTIFACTS; DISPLAY for the last two steps.
set -euo pipefail
step=${1:?usage: wine_release.sh build|install|launcher|guard|collisions|long-path|uninstall}
source_dir=${WT_SOURCE_DIR:?}
linux_build=${WT_BUILD_DIR:?}
work=${WT_WINE_WORK:?}
port=${WT_WINE_PORT:?}
artifacts=${WT_TEST_ARTIFACTS:-$work/artifacts}
ca_dir=$linux_build/test-ca
windows_build=$work/build
mkdir -p "$work" "$artifacts"
# The form's places and the window's title (PLAY_CX, CLOSE_CX, SHOWN_WINDOW_W, WINDOW_TITLE, ...),
# written by the Linux build from the launcher's own headers.
form_geometry=$linux_build/tools/window_probes/form_geometry.sh
[ -f "$form_geometry" ] || { echo "FAIL: no $form_geometry: build the Linux build first" >&2; exit 1; }
source "$form_geometry"

export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all
# No browser engine or .NET runtime to offer to install: the launcher needs neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
# The player's Windows user name, and so the profile folder, with letters outside ASCII.
export USER="Jöns Ærøskøbing"
profile=$WINEPREFIX/drive_c/users/$USER
install_dir="$profile/AppData/Local/Programs/Wobbleton Launcher"
game_dir="$profile/AppData/Local/Quillmoor's Wobbleton/win32"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\WobbletonLauncher'
launcher_title=$WINDOW_TITLE_PATTERN

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
check() { # DESCRIPTION COMMAND...
    local description=$1
    shift
    "$@" || fail "$description"
    echo "ok: $description"
}

# The launcher's version, as the Windows build was configured with it.
version() { sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$windows_build/cmake/CMakeCache.txt"; }

# --- the release --------------------------------------------------------------------------------

build_release() {
    # A throw-away code-signing certificate, standing in for the studio's.
    local certs=$work/signing
    mkdir -p "$certs"
    openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=Wobbleton Test Signer" \
        -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
        -keyout "$certs/key.pem" -out "$certs/cert.pem" 2>/dev/null
    echo "test-password" >"$certs/password"
    openssl pkcs12 -export -inkey "$certs/key.pem" -in "$certs/cert.pem" \
        -passout file:"$certs/password" -out "$certs/signer.pfx"

    local said=$work/build-windows.stderr
    source "$source_dir/tests/windows/timestamp_authority.sh"
    start_timestamp_authority "$certs/tsa"
    trap 'kill "$tsa_pid" 2>/dev/null || true' EXIT

    bash "$source_dir/scripts/build-windows.sh" --build "$windows_build" --kit "$WT_WINDOWS_KIT" \
        --sign-pfx "$certs/signer.pfx" --sign-pass "$certs/password" --timestamp-url "$tsa_url" \
        -DWT_CONTENT_BASE_URL="https://127.0.0.1:$port/win32/" \
        -DWT_EXTRA_CA_FILE="Z:$ca_dir/ca.pem" 2>"$said" || { cat "$said" >&2; fail "build-windows.sh"; }
    cat "$said" >&2
    # The test keeps the example addresses of the web pages, which a Release build warns about.
    check "build-windows.sh prints CMake's warning about example addresses" \
        grep -q "keeps example addresses" "$said"
    local installer
    installer=$(ls "$windows_build"/WobbletonLauncherSetup-*.exe)
    # Checked as of a week from now, when the one-day certificate has long expired: only a
    # timestamped signature still verifies then.
    local later=$(($(date +%s) + 7 * 86400))
    check "the installer's Authenticode signature verifies, timestamped" \
        osslsigncode verify -CAfile "$certs/cert.pem" -TSA-CAfile "$tsa_ca" -time "$later" \
            -in "$installer"
    check "the launcher's Authenticode signature verifies, timestamped" \
        osslsigncode verify -CAfile "$certs/cert.pem" -TSA-CAfile "$tsa_ca" -time "$later" \
            -in "$windows_build/deploy/WTLauncher.exe"
    kill "$tsa_pid"
    # Every DLL that ships is named in the notices, with its licence's text beside them.
    local notices=$windows_build/deploy/licences/NOTICES.txt dll
    for dll in $(cd "$windows_build/deploy" && find . -name '*.dll' | sed 's|^\./||'); do
        grep -qF "$dll" "$notices" || fail "the notices do not name $dll"
    done
    check "the notices name every shipped DLL and the texts of their licences lie beside them" \
        bash -c "cd '$windows_build/deploy/licences' && grep -q 'LESSER GENERAL PUBLIC LICENSE' LGPL-3.txt &&
            grep -q 'GNU GENERAL PUBLIC LICENSE' GPL-3.txt && grep -q 'Apache License' Apache-2.0.txt &&
            grep -q 'OPEN FONT LICENSE' Impress-OFL.txt && test -s qt-copyright.txt"
    # The version record is UTF-16 text in the installer's resources: each key, then its value.
    check "the installer's version record names the version" \
        bash -c "strings -el '$installer' | grep -A1 -x ProductVersion | grep -qx '$(version)'"
    echo "installer: $installer ($(du -h "$installer" | cut -f1)); folder: $(du -sh "$windows_build/deploy" | cut -f1)"
}

# --- the Wine prefix ----------------------------------------------------------------------------

install_release() {
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wineserver -w
    [ -d "$profile" ] || fail "the prefix has no profile folder for '$USER': $(ls "$WINEPREFIX/drive_c/users")"
    # Wine leaves a captioned window's title bar and border to the X window manager and shows
    # only the client area; Windows lets the window's own size calculation decide, as here.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
    wineserver -w
    local installer
    installer=$(ls "$windows_build"/WobbletonLauncherSetup-*.exe)
    wine "$installer" /S
    wineserver -w
    check "the launcher is installed per user" test -f "$install_dir/WTLauncher.exe"
    check "the Windows platform plugin is installed beside it" test -f "$install_dir/platforms/qwindows.dll"
    check "the uninstaller is installed" test -f "$install_dir/Uninstall.exe"
    check "the licences are installed beside the launcher" \
        cmp -s "$install_dir/licences/NOTICES.txt" "$windows_build/deploy/licences/NOTICES.txt"
    check "the Start menu links to the licences" \
        test -f "$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Quillmoor's Wobbleton/Wobbleton Launcher licences.lnk"
    check "the Start menu has the launcher" \
        test -f "$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Quillmoor's Wobbleton/Wobbleton Launcher.lnk"
    check "the uninstall entry names the version" \
        bash -c "wine reg query '$uninstall_key' /v DisplayVersion 2>/dev/null | grep -q '$(version)'"
}

# --- the launcher -------------------------------------------------------------------------------

server_pid=
launcher_pid=
cleanup() {
    [ -z "$launcher_pid" ] || kill "$launcher_pid" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
}

publish() { # GAME_VERSION GAME_FOLDER
    "$linux_build/tools/publish/wt-publish" --game-version "$1" --launcher-version "$(version)" \
        --prune "$2" "$work/content" >/dev/null
}

serve() {
    server_pid=$(bash "$source_dir/scripts/demo-server.sh" --content "$work/content" \
        --cert-dir "$ca_dir" --port "$port" --prefix "$work/nginx" --background)
}

start_launcher() {
    (cd "$work" && exec wine "$install_dir/WTLauncher.exe" >"$work/launcher.log" 2>&1) &
    launcher_pid=$!
}

# Visible windows whose title matches, one id a line.
windows_titled() { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; }
wait_for() { # SECONDS COMMAND... : polls until the command succeeds
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.5
    done
}
# Whether the first window lies above the second in the root window's stacking order (xwininfo
# lists the root's children from the top down). Either may be a title pattern or an id.
above() { # UPPER LOWER
    local upper=$1 lower=$2 order
    [[ $upper == ^* ]] && upper=$(windows_titled "$upper")
    [[ $lower == ^* ]] && lower=$(windows_titled "$lower")
    order=$(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p')
    local upper_line lower_line
    upper_line=$(grep -n -x "$(printf '0x%x' "$upper")" <<<"$order" | cut -d: -f1)
    lower_line=$(grep -n -x "$(printf '0x%x' "$lower")" <<<"$order" | cut -d: -f1)
    [ -n "$upper_line" ] && [ -n "$lower_line" ] && [ "$upper_line" -lt "$lower_line" ]
}
# The moment (seconds since the epoch) a mapped window stops being viewable, polled as fast as
# xwininfo answers; fails after SECONDS.
when_unmapped() { # WINDOW SECONDS
    local deadline=$((SECONDS + $2))
    while xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; do
        [ $SECONDS -lt $deadline ] || return 1
    done
    date +%s.%N
}
one_window() { [ "$(windows_titled "$1" | wc -l)" -eq 1 ]; }
no_window() { [ -z "$(windows_titled "$1")" ]; }
geometry() { # WINDOW -> "X Y W H"
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$1")"
    echo "$X $Y $WIDTH $HEIGHT"
}
screenshot() { # WINDOW NAME
    local x y w h
    read -r x y w h <<<"$(geometry "$1")"
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$artifacts/$2.png"
}
click_at() { # WINDOW FORM_X FORM_Y
    local x y w h
    read -r x y w h <<<"$(geometry "$1")"
    xdotool mousemove "$((x + $2))" "$((y + $3))" click 1
}
# The versions' corner of a screenshot, as text, to compare two states of the labels: both
# version lines with a margin of the plaque to their left and above them.
versions_margin_left=5 versions_margin_top=3
versions_corner="$((VERSIONS_W + versions_margin_left))x$((VERSIONS_H + versions_margin_top))"
versions_corner+="+$((VERSIONS_X - versions_margin_left))+$((VERSIONS_Y - versions_margin_top))"
versions_pixels() { convert "$artifacts/$1.png" -crop "$versions_corner" +repage -depth 8 txt:- | md5sum; }

launch_and_play() {
    trap cleanup EXIT
    rm -rf "$work/content" "$work/nginx" "$work/game-v1" "$work/game-v2" "$game_dir"
    bash "$source_dir/scripts/make-demo-content.sh" "$windows_build/wobbleton.exe" "$work/game-v1"
    publish 1.0.0 "$work/game-v1"
    serve

    # Given the installed launcher and a server with release 1.0.0,
    export WT_DEMO_GAME_TIMEOUT_MS=4000
    start_launcher
    check "the launcher window appears" wait_for 90 one_window "$launcher_title"
    local window
    window=$(windows_titled "$launcher_title")
    read -r _ _ width height <<<"$(geometry "$window")"
    # One row less than the form (${WINDOW_W}x${WINDOW_H}): the frameless window gives its last
    # row to the frame.
    check "the window is ${SHOWN_WINDOW_W}x${SHOWN_WINDOW_H} (seen: ${width}x${height})" \
        test "$width" -eq "$SHOWN_WINDOW_W" -a "$height" -eq "$SHOWN_WINDOW_H"
    check "the manifest was fetched over TLS" \
        wait_for 20 grep -q 'GET /win32/manifest.json HTTP/1.1" 200' "$work/nginx/logs/access.log"
    sleep 1
    xdotool mousemove 0 0
    screenshot "$window" wine-launcher-idle

    # when the player presses Play,
    click_at "$window" "$PLAY_CX" "$PLAY_CY"
    # the release is installed into the profile's game folder and the game starts from there,
    # with the launcher off the screen within half a second of the game's start (the game
    # writes its record first thing),
    local hidden_at started_at late
    hidden_at=$(when_unmapped "$window" 120) || fail "the launcher never hid"
    check "the demo game starts" wait_for 120 one_window '^Wobbleton .demo game.$'
    started_at=$(stat -c %.9Y "$game_dir/demo-game-run.txt")
    late=$(awk -v h="$hidden_at" -v s="$started_at" 'BEGIN { printf "%.3f", h - s }')
    check "the launcher is hidden within 0.5 s of the game's start (seen: $late s)" \
        awk -v late="$late" 'BEGIN { exit !(late < 0.5) }'
    check "the game ran in the game folder" \
        grep -qF "C:\\users\\$USER\\AppData\\Local\\Quillmoor's Wobbleton\\win32" "$game_dir/demo-game-run.txt"
    check "every file of the release is installed" \
        diff -r --exclude=demo-game-run.txt "$work/game-v1" "$game_dir"
    # and the launcher comes back when the game ends.
    check "the launcher comes back after the game" wait_for 30 one_window "$launcher_title"

    # A second launcher, started while another program covers the first, brings the first to
    # the front and exits with 0.
    # The covering program is a Windows one, the demo game, so that Wine stacks the two windows
    # as Windows would.
    local cover_title='^Wobbleton .demo game.$'
    (cd "$work" && WT_DEMO_GAME_TIMEOUT_MS=60000 exec wine "$windows_build/wobbleton.exe" >/dev/null 2>&1) &
    local cover=$!
    check "a covering window appears" wait_for 30 one_window "$cover_title"
    check "the covering window lies above the launcher" wait_for 10 above "$cover_title" "$window"
    (cd "$work" && exec wine "$install_dir/WTLauncher.exe" >/dev/null 2>&1) &
    local second=$!
    check "a second launcher exits" wait_for 60 bash -c "! kill -0 $second 2>/dev/null"
    local second_status=0
    wait "$second" || second_status=$?
    check "the second launcher exits with 0 (seen: $second_status)" test "$second_status" -eq 0
    check "one launcher window remains" one_window "$launcher_title"
    check "the first launcher is in front of the covering window" \
        wait_for 10 above "$window" "$(windows_titled "$cover_title")"
    kill "$cover" 2>/dev/null || true

    # The window moves when its picture is dragged (the native hit test says "caption").
    local x0 y0 x1 y1
    read -r x0 y0 _ _ <<<"$(geometry "$window")"
    xdotool mousemove "$((x0 + OPEN_LANDSCAPE_X))" "$((y0 + OPEN_LANDSCAPE_Y))" mousedown 1
    for offset in 10 20 40 60 80; do
        xdotool mousemove "$((x0 + OPEN_LANDSCAPE_X + offset))" \
            "$((y0 + OPEN_LANDSCAPE_Y + offset / 2))"
        sleep 0.1
    done
    xdotool mouseup 1
    sleep 1
    read -r x1 y1 _ _ <<<"$(geometry "$window")"
    check "dragging the picture moves the window by the pointer's way (seen: $((x1 - x0)),$((y1 - y0)))" \
        test "$((x1 - x0))" -eq 80 -a "$((y1 - y0))" -eq 40

    # A second release whose changed file arrives cut short:
    cp -r "$work/game-v1" "$work/game-v2"
    echo "changed in 1.0.1" >>"$work/game-v2/data/text/dialogue-en.txt"
    publish 1.0.1 "$work/game-v2"
    local archive=$work/content/data/text/dialogue-en.txt.bz2
    head -c "$(($(stat -c %s "$archive") / 2))" "$archive" >"$archive.cut"
    mv "$archive.cut" "$archive"
    xdotool mousemove 0 0
    click_at "$window" "$PLAY_CX" "$PLAY_CY"
    # the launcher shows the 904 box and keeps the installed file whole.
    check "an error box appears" wait_for 60 bash -c \
        "[ \$(xdotool search --onlyvisible --name '$launcher_title' | wc -l) -eq 2 ]"
    local box
    box=$(windows_titled "$launcher_title" | grep -vx "$window")
    sleep 1
    screenshot "$box" wine-error-box
    screenshot "$window" wine-launcher-error
    check "the installed file is still release 1.0.0's" \
        cmp "$work/game-v1/data/text/dialogue-en.txt" "$game_dir/data/text/dialogue-en.txt"
    xdotool key --window "$box" Return
    check "the box closes on Enter" wait_for 10 one_window "$launcher_title"

    # Close ends the launcher with 0.
    click_at "$window" "$CLOSE_CX" "$CLOSE_CY"
    local status=0
    wait_for 20 bash -c "! kill -0 $launcher_pid 2>/dev/null" || fail "Close did not end the launcher"
    wait "$launcher_pid" || status=$?
    launcher_pid=
    check "Close exits with 0 (seen: $status)" test "$status" -eq 0

    # Without a server, both versions read "Unknown": another picture than the fetched ones.
    kill "$server_pid"
    server_pid=
    start_launcher
    check "the launcher window appears without a server" wait_for 90 one_window "$launcher_title"
    window=$(windows_titled "$launcher_title")
    sleep 1
    screenshot "$window" wine-launcher-no-server
    check "the versions fetched over TLS are drawn (they differ from \"Unknown\")" \
        test "$(versions_pixels wine-launcher-idle)" != "$(versions_pixels wine-launcher-no-server)"

    # A launcher that is killed leaves its lock behind, in the data folder above the game folder
    # (no other account can write there); the next one still starts (under Wine it even gets
    # the same process number as the killed one).
    wineserver -k
    wait "$launcher_pid" 2>/dev/null || true
    check "a killed launcher leaves its lock" \
        bash -c "ls \"\$1\"/wt-launcher-*.lock >/dev/null 2>&1" _ "$(dirname "$game_dir")"
    start_launcher
    check "the next launcher starts after a killed one" wait_for 90 one_window "$launcher_title"
    window=$(windows_titled "$launcher_title")
    click_at "$window" "$CLOSE_CX" "$CLOSE_CY"
    wait_for 20 bash -c "! kill -0 $launcher_pid 2>/dev/null" || fail "Close did not end the launcher"
    launcher_pid=
}

close_launcher() {
    local window
    window=$(windows_titled "$launcher_title")
    click_at "$window" "$CLOSE_CX" "$CLOSE_CY"
    wait_for 20 bash -c "! kill -0 $launcher_pid 2>/dev/null" || fail "Close did not end the launcher"
    launcher_pid=
}

# The Windows process number of the running launcher, as Wine hands it out.
launcher_number() {
    wine winedbg --command "info proc" 2>/dev/null | awk "/'WTLauncher.exe'/ { print \$1 }" |
        tr -d '=' | head -n 1
}

# The launcher's box (any window of its title but the main window), if one is shown.
launcher_box() {
    local id
    for id in $(windows_titled "$launcher_title"); do
        read -r _ _ width height <<<"$(geometry "$id")"
        [ "$width" -eq "$SHOWN_WINDOW_W" ] && [ "$height" -eq "$SHOWN_WINDOW_H" ] ||
            { echo "$id"; return 0; }
    done
    return 1
}
has_launcher_box() { launcher_box >/dev/null; }

# How many pixel rows the last dark columns of the launcher's version line cover: a letter
# spans the x-height, an ellipsis only its dots. Its label down to where the game's begins, short
# of the plaque's dark frame on the right.
plaque_frame_inset=6
launcher_line="$((LAUNCHER_VERSION_W - plaque_frame_inset))x$((GAME_VERSION_Y - LAUNCHER_VERSION_Y))"
launcher_line+="+$LAUNCHER_VERSION_X+$LAUNCHER_VERSION_Y"
version_line_end_rows() { # PICTURE
    convert "$1" -crop "$launcher_line" +repage -colorspace Gray -threshold 35% txt:- |
        awk -F'[,: ]+' '/^[0-9]/ && /#000000|black/ { dark[$1 "," $2] = 1; if ($1 > last) last = $1 }
            END { for (k in dark) { split(k, p, ","); if (p[1] >= last - 2) rows[p[2]] = 1 }
                  n = 0; for (r in rows) n++; print n }'
}

guard() {
    trap cleanup EXIT
    local data_dir lock number host
    data_dir=$(dirname "$game_dir")
    # No server: the window shows at once, and the plaque reads "Unknown" twice.
    wineserver -k 2>/dev/null || true
    start_launcher
    check "a launcher starts without a server" wait_for 90 one_window "$launcher_title"
    sleep 1
    screenshot "$(windows_titled "$launcher_title")" wine-plaque-no-server
    check "\"Launcher: Unknown\" is drawn whole (rows at its end: $(version_line_end_rows "$artifacts/wine-plaque-no-server.png"))" \
        test "$(version_line_end_rows "$artifacts/wine-plaque-no-server.png")" -ge 4
    number=$(launcher_number)
    lock=$(ls "$data_dir"/wt-launcher-*.lock)
    wineserver -k
    wait "$launcher_pid" 2>/dev/null || true
    launcher_pid=

    # What a launcher killed with its session leaves in the guard's places: a lock naming the
    # process number that the next session's first program gets again, with the machine's name
    # as Windows spells it; and things that are no plain file at all.
    host=$(wine cmd /c 'echo %COMPUTERNAME%' 2>/dev/null | tr -d '\r')
    local leftover
    for leftover in "own number, $host" folder FIFO "link to a device"; do
        wineserver -k 2>/dev/null || true
        rm -rf "$lock"
        case $leftover in
        own*) printf '%d\nWTLauncher\n%s\n' "$((16#$number))" "$host" >"$lock" ;;
        folder) mkdir -p "$lock/inner" && echo left >"$lock/inner/file" ;;
        FIFO) mkfifo "$lock" ;;
        link*) ln -s /dev/zero "$lock" ;;
        esac
        start_launcher
        check "a launcher starts over a leftover in the lock's place: $leftover" \
            wait_for 30 one_window "$launcher_title"
        [[ $leftover != own* ]] || check "it has the number the lock names ($number)" \
            test "$(launcher_number)" = "$number"
        # Windows knows neither FIFOs nor links to devices, and Wine can remove neither through
        # the Windows calls: here the launcher need only not wait or loop on one (on Linux they
        # are removed, tests/app).
        [ "$leftover" = FIFO ] || [[ $leftover == link* ]] ||
            check "its lock is a plain file" test -f "$lock" -a ! -L "$lock"
        close_launcher
    done

    # A launcher in another session holds the lock, and its pipe is out of this session's
    # reach: here a program that only keeps the lock file open.
    wineserver -k 2>/dev/null || true
    rm -rf "$lock"
    (cd "$data_dir" && sleep 120 | wine cmd /c "pause >> $(basename "$lock")" >/dev/null 2>&1) &
    local holder=$!
    wait_for 30 bash -c "wine winedbg --command 'info proc' 2>/dev/null | grep -q cmd.exe" ||
        fail "no program holds the lock"
    start_launcher
    check "a box says that another launcher is using the game folder" wait_for 30 has_launcher_box
    local box
    box=$(launcher_box)
    sleep 1
    screenshot "$box" wine-another-launcher
    check "no launcher window beside it" \
        test "$(windows_titled "$launcher_title" | grep -cvx "$box")" -eq 0
    xdotool key --window "$box" Return
    local status=0
    wait_for 20 bash -c "! kill -0 $launcher_pid 2>/dev/null" || fail "the launcher did not end"
    wait "$launcher_pid" || status=$?
    launcher_pid=
    check "it exits with 0 (seen: $status)" test "$status" -eq 0
    kill "$holder" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
}

# Keys that are one file on Windows, in a hand-made manifest: each pair would overwrite itself,
# and one key of it be fetched again at every Play.
collisions() {
    # The installed game stays for the steps after this one, which starts from an empty folder.
    kept_game=$work/game-folder-kept
    rm -rf "$kept_game"
    [ ! -e "$game_dir" ] || mv "$game_dir" "$kept_game"
    trap 'cleanup; rm -rf "$game_dir"; [ ! -e "$kept_game" ] || mv "$kept_game" "$game_dir"' EXIT
    rm -rf "$work/content" "$work/nginx" "$work/game-v1"
    bash "$source_dir/scripts/make-demo-content.sh" "$windows_build/wobbleton.exe" "$work/game-v1"
    publish 1.0.0 "$work/game-v1"
    local key
    for key in trail. trail Readme.txt README.txt; do
        echo "the file $key" | bzip2 -c >"$work/content/$key.bz2"
    done
    python3 - "$work/content/manifest.json" <<'PYTHON'
import hashlib, json, sys
path = sys.argv[1]
manifest = json.load(open(path))
for key in ["trail.", "trail", "Readme.txt", "README.txt"]:
    content = ("the file %s\n" % key).encode()
    manifest["files"][key] = {"hash": hashlib.md5(content).hexdigest(), "size": len(content),
                              "path": "."}
json.dump(manifest, open(path, "w"))
PYTHON
    serve
    export WT_DEMO_GAME_TIMEOUT_MS=2000
    start_launcher
    check "the launcher window appears" wait_for 90 one_window "$launcher_title"
    check "it is the launcher's window, not a box" test -z "$(launcher_box)"
    local window box round
    window=$(windows_titled "$launcher_title")
    for round in 1 2; do
        xdotool mousemove 0 0
        click_at "$window" "$PLAY_CX" "$PLAY_CY"
        check "Play $round ends in an error box" wait_for 120 has_launcher_box
        box=$(launcher_box)
        sleep 1
        screenshot "$box" "wine-collision-$round"
        check "the game did not start" test ! -e "$game_dir/demo-game-run.txt"
        xdotool key --window "$box" Return
        wait_for 10 one_window "$launcher_title" || fail "the box did not close"
    done
    check "each Play asked for the manifest" \
        test "$(grep -c 'GET /win32/manifest.json' "$work/nginx/logs/access.log")" -ge 3
    check "no key that is another's file on Windows was fetched" \
        bash -c "! grep -E 'GET /win32/(trail|Readme|README)' '$work/nginx/logs/access.log'"
    close_launcher
}

shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer'
# Where the profile's local data folder is, in the two keys Windows keeps it in.
set_local_data() { # USER_SHELL_FOLDERS_VALUE SHELL_FOLDERS_VALUE
    wine reg add "$shell_folders\User Shell Folders" /v "Local AppData" /t REG_EXPAND_SZ \
        /d "$1" /f >/dev/null 2>&1
    wine reg add "$shell_folders\Shell Folders" /v "Local AppData" /d "$2" /f >/dev/null 2>&1
    wineserver -w
}

long_path() {
    trap 'set_local_data "%USERPROFILE%\\AppData\\Local" "C:\\users\\$USER\\AppData\\Local"; cleanup' EXIT
    # The local data folder below a folder whose name makes the game folder 267 characters long.
    local filler deep_data deep_game
    filler=$(python3 -c 'import sys; print("L" * (267 - len("C:\\users\\%s\\\\AppData\\Local\\Quillmoor'"'"'s Wobbleton\\win32" % sys.argv[1])))' "$USER")
    deep_data="C:\\users\\$USER\\$filler\\AppData\\Local"
    deep_game="$profile/$filler/AppData/Local/Quillmoor's Wobbleton/win32"
    check "the game folder's Windows path is 267 characters long" \
        test "$(python3 -c 'import sys; print(len(sys.argv[1] + "\\Quillmoor'"'"'s Wobbleton\\win32"))' "$deep_data")" -eq 267
    wineserver -k 2>/dev/null || true
    rm -rf "$profile/$filler" "$work/content" "$work/nginx" "$work/game-v1"
    mkdir -p "$profile/$filler/AppData/Local"
    set_local_data "$deep_data" "$deep_data"
    bash "$source_dir/scripts/make-demo-content.sh" "$windows_build/wobbleton.exe" "$work/game-v1"
    publish 1.0.0 "$work/game-v1"
    serve
    export WT_DEMO_GAME_TIMEOUT_MS=4000
    start_launcher
    check "the launcher window appears" wait_for 90 one_window "$launcher_title"
    click_at "$(windows_titled "$launcher_title")" "$PLAY_CX" "$PLAY_CY"
    check "the demo game starts from the deep game folder" \
        wait_for 120 one_window '^Wobbleton .demo game.$'
    check "every file of the release is installed there" \
        diff -r --exclude=demo-game-run.txt "$work/game-v1" "$deep_game"
    # The game writes its record into its working directory: the deep folder, by its short name.
    check "the game ran in the game folder (it says: $(cat "$deep_game/demo-game-run.txt" 2>/dev/null))" \
        test -s "$deep_game/demo-game-run.txt"
    check "the launcher comes back after the game" wait_for 30 one_window "$launcher_title"
    close_launcher
    rm -rf "$profile/$filler"
}

uninstall_release() {
    wine "$install_dir/Uninstall.exe" /S
    wineserver -w
    # The uninstaller runs from a copy in the temporary folder; give it its moment.
    wait_for 30 test ! -e "$install_dir" || true
    check "the launcher's folder is gone" test ! -e "$install_dir"
    check "the Start-menu entry is gone" \
        test ! -e "$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Quillmoor's Wobbleton"
    check "the uninstall entry is gone" bash -c "! wine reg query '$uninstall_key' >/dev/null 2>&1"
    check "the game folder stays" test -f "$game_dir/wobbleton.exe"
}

case $step in
build) build_release ;;
install) install_release ;;
launcher) launch_and_play ;;
guard) guard ;;
collisions) collisions ;;
long-path) long_path ;;
uninstall) uninstall_release ;;
*) fail "unknown step $step" ;;
esac
