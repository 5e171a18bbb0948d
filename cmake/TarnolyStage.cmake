# The staged root: the build lays out the same tree that an installation puts under "/".
set(TARNOLY_STAGE_DIR "${CMAKE_BINARY_DIR}/stage")
set(TARNOLY_APP_DIR "${TARNOLY_STAGE_DIR}/Applications/Tarnoly.app")
set(TARNOLY_APP_CONTENTS "${TARNOLY_APP_DIR}/Contents")
set(TARNOLY_FRAMEWORK_DIR "${TARNOLY_APP_CONTENTS}/Frameworks/TarnolyKit.framework")
set(TARNOLY_APP_RESOURCES "${TARNOLY_APP_CONTENTS}/Resources")
set(TARNOLY_PREFPANE_DIR "${TARNOLY_APP_RESOURCES}/Tarnoly.prefPane")
set(TARNOLY_PLUGINS_DIR "${TARNOLY_PREFPANE_DIR}/Contents/PlugIns")

file(MAKE_DIRECTORY
    "${TARNOLY_FRAMEWORK_DIR}"
    "${TARNOLY_APP_RESOURCES}"
    "${TARNOLY_STAGE_DIR}/var/log"
    "${TARNOLY_STAGE_DIR}/var/lib/tarnoly"
    "${TARNOLY_STAGE_DIR}/sys/class/rtc/rtc0")

# Staged binaries find the Kit relative to themselves, so the tree works wherever it is copied.
function(tarnoly_stage_rpath target directory)
    file(RELATIVE_PATH relative "${directory}" "${TARNOLY_FRAMEWORK_DIR}")
    set_target_properties(${target} PROPERTIES
        BUILD_WITH_INSTALL_RPATH ON
        INSTALL_RPATH "$ORIGIN/${relative}")
endfunction()

# CMake takes a folder named "*.framework" for a macOS framework and would point build trees at its
# parent; programs outside the stage (tests, benchmarks) find the Kit through this path instead.
set(CMAKE_BUILD_RPATH "${TARNOLY_FRAMEWORK_DIR}")
