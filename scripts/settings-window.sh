# Sourced after scripts/desktop-session.sh and scripts/staged-root.sh (its paths loaded) by scripts/demo and scripts/screenshots-settings: the
# settings application "Tarnoly" in the private desktop, driven with xdotool. The application writes
# where its controls are and what they show when it gets SIGUSR1 (TARNOLY_WIDGET_MAP), so that clicks
# land where a person would click.
#   start_settings_window ROOT     starts it as the session's user; $settings_pid
#   settings_field NAME N          field N of the control's line (1 x, 2 y, 3 w, 4 h, 5 enabled,
#                                  6 checked, 7 focused, 8 text)
#   settings_has NAME, settings_gone NAME   whether a control (or "window:NAME") is on the screen
#   settings_click NAME [box]      clicks the control's middle (its box, for a check box)
#   settings_wait SECONDS NAME N VALUE   waits until the field shows the value
#   settings_shoot FILE NAME...    a picture of the screen region that holds the named windows

start_settings_window() {
    local root=$1
    settings_map="$session_dir/home/widgets.map"
    make_runtime_folder "$root"
    local pane_socket="$user_socket_folder/Tarnoly.$session_uid"
    rm -f "$pane_socket"
    user_prefix
    "${as_user_prefix[@]}" env TARNOLY_ROOT="$root" QT_QPA_PLATFORM=xcb DBUS_SYSTEM_BUS_ADDRESS="$system_bus" \
        TARNOLY_WIDGET_MAP="$settings_map" "$root$TARNOLY_PATH_hostExecutable" &
    settings_pid=$!
    session_pids+=($settings_pid)
    # Once the pane has published itself, the application answers requests for its map.
    wait_for 60 test -S "$pane_socket" || { echo "the settings window did not start"; return 1; }
    wait_for 30 settings_has window:TarnolyWindow
}

settings_refresh() {
    rm -f "$settings_map"
    kill -USR1 "$settings_pid" 2>/dev/null || return 1
    wait_for 10 test -f "$settings_map"
}

settings_has() { settings_refresh && grep -q "^$1|" "$settings_map"; }
settings_gone() { settings_refresh && ! grep -q "^$1|" "$settings_map"; }

settings_field() {
    settings_refresh >/dev/null || return 1
    awk -F'|' -v name="$1" -v n="$(($2 + 1))" '$1 == name { print $n; exit }' "$settings_map"
}

settings_click() {
    local x y w h
    settings_refresh || return 1
    IFS='|' read -r _ x y w h _ < <(grep "^$1|" "$settings_map" | head -n 1)
    [ -n "${x:-}" ] || { echo "no control $1 on the screen"; return 1; }
    if [ "${2:-}" = box ]; then x=$((x + 8)); else x=$((x + w / 2)); fi
    as_user xdotool mousemove "$x" $((y + h / 2)) click 1
}

settings_is() { [ "$(settings_field "$1" "$2")" = "$3" ]; }
settings_wait() { local seconds=$1; shift; wait_for "$seconds" settings_is "$@"; }

settings_shoot() {
    local file=$1; shift
    local left=100000 top=100000 right=0 bottom=0 x y w h name
    settings_refresh || return 1
    for name in "$@"; do
        IFS='|' read -r _ x y w h _ < <(grep "^window:$name|" "$settings_map" | head -n 1) || continue
        ((x < left)) && left=$x; ((y < top)) && top=$y
        ((x + w > right)) && right=$((x + w)); ((y + h > bottom)) && bottom=$((y + h))
    done
    ((right > left)) || { echo "no window to picture"; return 1; }
    DISPLAY="$DISPLAY_NUMBER" import -window root -crop "$((right - left + 16))x$((bottom - top + 16))+$((left - 8))+$((top - 8))" +repage "$file"
    echo "$file"
}
