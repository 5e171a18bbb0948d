# The staged root: the build lays out, under build/stage/, the same tree that an installation puts under
# "/". Every folder comes from the path table (TarnolyPaths), so the stage follows it wherever it moves.
set(TARNOLY_STAGE_DIR "${CMAKE_BINARY_DIR}/stage")
set(TARNOLY_APP_DIR "${TARNOLY_STAGE_DIR}${TARNOLY_PATH_applicationBundle}")
get_filename_component(TARNOLY_APP_PARENT "${TARNOLY_APP_DIR}" DIRECTORY)
set(TARNOLY_APP_CONTENTS "${TARNOLY_APP_DIR}/Contents")
set(TARNOLY_FRAMEWORK_DIR "${TARNOLY_STAGE_DIR}${TARNOLY_PATH_frameworkFolder}")
set(TARNOLY_APP_RESOURCES "${TARNOLY_APP_CONTENTS}/Resources")
set(TARNOLY_PREFPANE_DIR "${TARNOLY_STAGE_DIR}${TARNOLY_PATH_preferencePaneBundle}")
set(TARNOLY_PLUGINS_DIR "${TARNOLY_STAGE_DIR}${TARNOLY_PATH_plugInsFolder}")

# tarnoly_add_bundle() lays a bundle out as <folder>/<name>.<extension>/Contents/{Linux,Resources}: the
# table must name the places where it puts things, or the system would look for them elsewhere.
function(_tarnoly_expect_path name expected)
    if(NOT TARNOLY_PATH_${name} STREQUAL expected)
        message(FATAL_ERROR "kit/foundation/paths.table: ${name} must be \"${expected}\" for the bundle layout")
    endif()
endfunction()
set(_app "${TARNOLY_PATH_applicationBundle}")
get_filename_component(_app_folder "${_app}" DIRECTORY)
_tarnoly_expect_path(applicationBundle "${_app_folder}/Tarnoly.app")
_tarnoly_expect_path(hostExecutable "${_app}/Contents/Linux/Tarnoly")
_tarnoly_expect_path(frameworkFolder "${_app}/Contents/Frameworks/TarnolyKit.framework")
_tarnoly_expect_path(daemonExecutable "${_app}/Contents/Resources/tarnolyd")
_tarnoly_expect_path(adminToolExecutable "${_app}/Contents/Resources/tarnoly-admin")
_tarnoly_expect_path(agentBundle "${_app}/Contents/Resources/Tarnoly Agent.app")
_tarnoly_expect_path(agentExecutable "${TARNOLY_PATH_agentBundle}/Contents/Linux/Tarnoly Agent")
_tarnoly_expect_path(preferencePaneBundle "${_app}/Contents/Resources/Tarnoly.prefPane")
_tarnoly_expect_path(plugInsFolder "${TARNOLY_PATH_preferencePaneBundle}/Contents/PlugIns")

get_filename_component(_log_folder "${TARNOLY_PATH_logFile}" DIRECTORY)
file(MAKE_DIRECTORY
    "${TARNOLY_FRAMEWORK_DIR}"
    "${TARNOLY_APP_RESOURCES}"
    "${TARNOLY_STAGE_DIR}${_log_folder}"
    "${TARNOLY_STAGE_DIR}${TARNOLY_PATH_stateFolder}"
    "${TARNOLY_STAGE_DIR}${TARNOLY_PATH_rtcFolder}")
# In a staged root the RTC's wake alarm is a plain file; under "/" it is the kernel's.
if(NOT EXISTS "${TARNOLY_STAGE_DIR}${TARNOLY_PATH_rtcWakeAlarm}")
    file(TOUCH "${TARNOLY_STAGE_DIR}${TARNOLY_PATH_rtcWakeAlarm}")
endif()

# Staged binaries find the Kit relative to themselves, so the tree works wherever it is copied, the
# installed tree among them.
function(tarnoly_stage_rpath target directory)
    file(RELATIVE_PATH relative "${directory}" "${TARNOLY_FRAMEWORK_DIR}")
    set_target_properties(${target} PROPERTIES
        BUILD_WITH_INSTALL_RPATH ON
        INSTALL_RPATH "$ORIGIN/${relative}")
endfunction()

# CMake takes a folder named "*.framework" for a macOS framework and would point build trees at its
# parent; programs outside the stage (tests, benchmarks) find the Kit through this path instead.
set(CMAKE_BUILD_RPATH "${TARNOLY_FRAMEWORK_DIR}")
