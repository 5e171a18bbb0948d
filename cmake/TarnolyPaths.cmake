# The system's fixed paths, read from the one table (kit/foundation/paths.table) into variables
# TARNOLY_PATH_<name>, so that CMake code and templates (@TARNOLY_PATH_<name>@) never spell a path.
#
# Included by the project, it also generates:
#   <build>/kit/generated/OSKPathsTable.inc   the members of OSKPaths (QString constants)
#   <build>/tarnoly-paths.sh                  TARNOLY_PATH_<name>='...' lines that scripts source
# In script mode (cmake -P), include it and call tarnoly_read_paths(<table>) to get the variables only.

# The policies of the project's CMake, also when a script includes this file without declaring any.
cmake_policy(VERSION 3.25)

# tarnoly_read_paths(<table>): sets TARNOLY_PATH_<name> for every row, and TARNOLY_PATH_NAMES to the
# names in the table's order, in the caller's scope. A malformed table stops the configuration.
function(tarnoly_read_paths table)
    file(READ "${table}" content)
    # Read line by line as strings, never as CMake lists, which would take a ";" or a bracket for syntax.
    set(names "")
    set(number 0)
    while(NOT content STREQUAL "")
        string(FIND "${content}" "\n" end)
        if(end EQUAL -1)
            set(line "${content}")
            set(content "")
        else()
            string(SUBSTRING "${content}" 0 ${end} line)
            math(EXPR next "${end} + 1")
            string(SUBSTRING "${content}" ${next} -1 content)
        endif()
        math(EXPR number "${number} + 1")
        string(STRIP "${line}" stripped)
        if(stripped STREQUAL "" OR stripped MATCHES "^#")
            continue()
        endif()
        string(FIND "${line}" " = " separator)
        if(separator EQUAL -1)
            message(FATAL_ERROR "${table}:${number}: expected \"name = /absolute/path\"")
        endif()
        string(SUBSTRING "${line}" 0 ${separator} name)
        math(EXPR path_start "${separator} + 3")
        string(SUBSTRING "${line}" ${path_start} -1 path)
        string(STRIP "${name}" name)
        if(NOT name MATCHES "^[A-Za-z][A-Za-z0-9]*$")
            message(FATAL_ERROR "${table}:${number}: \"${name}\" is not a name (letters and digits)")
        endif()
        if(NOT path MATCHES "^/" OR path MATCHES "(^|/)\\.\\.?(/|$)" OR path MATCHES "//" OR path MATCHES ".+/$"
           OR path MATCHES "[\r\t;]" OR path MATCHES " $")
            message(FATAL_ERROR "${table}:${number}: \"${path}\" is not a clean absolute path (nor may it hold \";\", for CMake's lists, or end in a blank)")
        endif()
        if(name IN_LIST names)
            message(FATAL_ERROR "${table}:${number}: \"${name}\" is in the table twice")
        endif()
        foreach(other IN LISTS names)
            if(TARNOLY_PATH_${other} STREQUAL path)
                message(FATAL_ERROR "${table}:${number}: \"${path}\" is \"${other}\" already")
            endif()
        endforeach()
        list(APPEND names "${name}")
        set(TARNOLY_PATH_${name} "${path}")
        set(TARNOLY_PATH_${name} "${path}" PARENT_SCOPE)
    endwhile()
    set(TARNOLY_PATH_NAMES "${names}" PARENT_SCOPE)
endfunction()

# tarnoly_write_path_files(<header> <shell file>): writes both generated files, each only when its
# content changes, so that a reconfiguration does not rebuild the Kit.
function(tarnoly_write_path_files header shell)
    set(members "// Generated from kit/foundation/paths.table by cmake/TarnolyPaths.cmake: edit the table.\n")
    set(assignments "# Generated from kit/foundation/paths.table by cmake/TarnolyPaths.cmake: edit the table.\n")
    foreach(name IN LISTS TARNOLY_PATH_NAMES)
        set(path "${TARNOLY_PATH_${name}}")
        string(REPLACE "\\" "\\\\" cxx "${path}")
        string(REPLACE "\"" "\\\"" cxx "${cxx}")
        string(APPEND members "static inline const QString ${name} = QStringLiteral(\"${cxx}\");\n")
        # Single quotes keep every character as it is; a quote itself closes, escapes and reopens.
        string(REPLACE "'" "'\\''" sh "${path}")
        string(APPEND assignments "TARNOLY_PATH_${name}='${sh}'\n")
    endforeach()
    _tarnoly_write_if_changed("${header}" "${members}")
    _tarnoly_write_if_changed("${shell}" "${assignments}")
endfunction()

function(_tarnoly_write_if_changed file text)
    if(EXISTS "${file}")
        file(READ "${file}" current)
        if(current STREQUAL text)
            return()
        endif()
    endif()
    file(WRITE "${file}" "${text}")
endfunction()

if(NOT CMAKE_SCRIPT_MODE_FILE)
    set(TARNOLY_PATH_TABLE "${CMAKE_SOURCE_DIR}/kit/foundation/paths.table")
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${TARNOLY_PATH_TABLE}")
    tarnoly_read_paths("${TARNOLY_PATH_TABLE}")
    set(TARNOLY_PATH_GENERATED_DIR "${CMAKE_BINARY_DIR}/kit/generated")
    tarnoly_write_path_files("${TARNOLY_PATH_GENERATED_DIR}/OSKPathsTable.inc" "${CMAKE_BINARY_DIR}/tarnoly-paths.sh")
endif()
