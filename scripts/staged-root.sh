# Sourced by the scripts that run whole systems in staged roots: the system's paths as the build read
# them from the path table (TARNOLY_PATH_<name>), and a staged root laid out from them.
#   load_paths BUILD          sources BUILD/tarnoly-paths.sh (BUILD must be configured)
#   make_staged_root BUILD ROOT   copies the built application bundle into ROOT and makes what an
#                             installed machine already has: the log and state folders, the RTC's
#                             folder and its wake alarm as a plain file

load_paths() {
    local build=$1
    [ -f "$build/tarnoly-paths.sh" ] || { echo "$build is not configured: no tarnoly-paths.sh" >&2; return 1; }
    # shellcheck source=/dev/null
    . "$build/tarnoly-paths.sh"
}

make_staged_root() {
    local build=$1 root=$2
    local bundle_folder
    bundle_folder=$(dirname "$TARNOLY_PATH_applicationBundle")
    mkdir -p "$root$bundle_folder"
    cp -a "$build/stage$TARNOLY_PATH_applicationBundle" "$root$bundle_folder/"
    mkdir -p "$root$(dirname "$TARNOLY_PATH_logFile")" "$root$TARNOLY_PATH_stateFolder" \
        "$root$(dirname "$TARNOLY_PATH_preferencesFile")" "$root$TARNOLY_PATH_rtcFolder"
    touch "$root$TARNOLY_PATH_rtcWakeAlarm"
}
