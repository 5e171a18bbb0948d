# Sourced by scripts/demo and scripts/screenshots (as root): a private desktop for an ordinary user,
# never the session the script runs in. After start_desktop_session:
#   $session_dir    a folder that ends with the session
#   $DISPLAY_NUMBER the private X display (":N"), 1440 x 900
#   $system_bus     the private system bus, where logind's stand-in names $session_user the console user
#   $session_bus    the user's session bus, where dunst shows notifications (each also written to
#                   $session_dir/run/notifications as "summary | body | application")
#   as_user CMD...  runs a command as that user inside the session; after user_prefix,
#                   "${as_user_prefix[@]}" CMD... & starts one in the background
# Everything started is stopped by stop_desktop_session.

session_user=${SESSION_USER:-nobody}
session_uid=$(id -u "$session_user")
session_pids=()

# The command prefix, so that a program started in the background is itself the process of $!.
user_prefix() {
    as_user_prefix=(env -i PATH=/usr/bin:/bin HOME="$session_dir/home" XDG_CONFIG_HOME="$session_dir/home/.config"
        XDG_RUNTIME_DIR="$session_dir/run" LC_ALL=C.UTF-8 ${TZ:+TZ="$TZ"} DISPLAY="$DISPLAY_NUMBER"
        DBUS_SESSION_BUS_ADDRESS="${session_bus:-}"
        setpriv --reuid="$session_uid" --regid="$(id -g "$session_user")" --clear-groups --)
}
as_user() { user_prefix; "${as_user_prefix[@]}" "$@"; }

# The session user's runtime folder in the install root $1, as logind makes it at login; the agent and the
# settings window publish their sockets in the folder $user_socket_folder inside it.
make_runtime_folder() {
    local runtime="$1$TARNOLY_PATH_userRuntimeFolders/$session_uid"
    mkdir -p "$runtime"
    chmod 0755 "$1$TARNOLY_PATH_userRuntimeFolders"
    chown "$session_uid:$(id -g "$session_user")" "$runtime"
    chmod 0700 "$runtime"
    user_socket_folder="$runtime/tarnoly"
}

wait_for() { # seconds, test command...
    local limit=$1; shift
    for _ in $(seq 1 $((limit * 5))); do "$@" && return 0; sleep 0.2; done
    return 1
}

# A bus on the socket $1 that anyone may use and that starts nothing: with the machine's service files, the
# probe "dunstctl count" could start a second dunst, without the recording rule, before ours owns the name.
bus_configuration() {
    cat <<CONF
<busconfig>
  <type>session</type>
  <listen>unix:path=$1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/>
  </policy>
</busconfig>
CONF
}

start_desktop_session() {
    session_dir=$(mktemp -d /tmp/tarnoly-session.XXXXXX)
    chmod 0755 "$session_dir"
    mkdir -p "$session_dir/home/.config" "$session_dir/run"
    chown -R "$session_uid:$(id -g "$session_user")" "$session_dir/home" "$session_dir/run"
    chmod 0700 "$session_dir/run"

    local n
    for n in $(seq 90 189); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || break
    done
    DISPLAY_NUMBER=":$n"
    Xvfb "$DISPLAY_NUMBER" -screen 0 1440x900x24 -nolisten tcp -ac >/dev/null 2>&1 &
    session_pids+=($!)
    wait_for 60 test -e "/tmp/.X11-unix/X$n" || { echo "Xvfb did not start"; return 1; }

    bus_configuration "$session_dir/system_bus" > "$session_dir/system-bus.conf"
    dbus-daemon --nofork --config-file="$session_dir/system-bus.conf" &
    session_pids+=($!)
    system_bus="unix:path=$session_dir/system_bus"
    wait_for 30 test -S "$session_dir/system_bus" || { echo "the system bus did not start"; return 1; }
    DBUS_SYSTEM_BUS_ADDRESS="$system_bus" /usr/bin/python3 -m dbusmock --system --template logind >/dev/null 2>&1 &
    session_pids+=($!)
    wait_for 30 env DBUS_SYSTEM_BUS_ADDRESS="$system_bus" dbus-send --system --print-reply --reply-timeout=2000 \
        --dest=org.freedesktop.login1 /org/freedesktop/login1 org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 ||
        { echo "logind's stand-in did not start"; return 1; }
    DBUS_SYSTEM_BUS_ADDRESS="$system_bus" dbus-send --system --print-reply --dest=org.freedesktop.login1 \
        /org/freedesktop/login1 org.freedesktop.DBus.Mock.AddSession string:c1 string:seat0 \
        uint32:"$session_uid" string:"$session_user" boolean:true >/dev/null

    session_bus="unix:path=$session_dir/run/bus"
    user_prefix
    bus_configuration "$session_dir/run/bus" > "$session_dir/session-bus.conf"
    "${as_user_prefix[@]}" dbus-daemon --config-file="$session_dir/session-bus.conf" --nofork &
    session_pids+=($!)
    wait_for 30 test -S "$session_dir/run/bus" || { echo "the session bus did not start"; return 1; }
    # Every notification dunst shows is also written to $session_dir/run/notifications.
    printf '#!/bin/sh\nprintf "%%s | %%s | %%s\\n" "$2" "$3" "$1" >> "%s/run/notifications"\n' "$session_dir" \
        > "$session_dir/record-notification"
    chmod 0755 "$session_dir/record-notification"
    printf '[global]\n    font = DejaVu Sans 10\n    width = 380\n    offset = 20x40\n    origin = top-right\n\n[record]\n    summary = "*"\n    script = %s/record-notification\n' \
        "$session_dir" > "$session_dir/dunstrc"
    user_prefix
    "${as_user_prefix[@]}" dunst -config "$session_dir/dunstrc" >/dev/null 2>&1 &
    session_pids+=($!)
    wait_for 30 as_user dunstctl count displayed >/dev/null 2>&1 || { echo "dunst did not start"; return 1; }
}

stop_desktop_session() {
    local i
    for ((i = ${#session_pids[@]} - 1; i >= 0; i--)); do
        kill "${session_pids[$i]}" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    [ -n "${session_dir:-}" ] && rm -rf "$session_dir"
}
