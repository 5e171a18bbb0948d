# `cmake --install` lays the Linux tree: the application bundle, the commands on the PATH and the launch
# files, each where the path table puts it. The destinations are absolute: CMAKE_INSTALL_PREFIX places
# none of them (an installation is the same tree as the staged root); DESTDIR still moves the whole tree.

# tarnoly_systemd_exec(<variable> <path>): <path> as the program of a systemd Exec*= line, quoted so that
# spaces, quotes, "$" and "%" stay part of the file name.
function(tarnoly_systemd_exec out_var path)
    string(REPLACE "\\" "\\\\" path "${path}")
    string(REPLACE "\"" "\\\"" path "${path}")
    string(REPLACE "$" "$$" path "${path}")
    string(REPLACE "%" "%%" path "${path}")
    set(${out_var} "\"${path}\"" PARENT_SCOPE)
endfunction()

# tarnoly_desktop_exec(<variable> <path>): <path> as the program of a desktop entry's Exec key: a quoted
# argument (where '"', '`', '$' and '\' take a backslash), then written as a string value (where '\' is
# doubled) with "%" doubled since it starts a field code.
function(tarnoly_desktop_exec out_var path)
    string(REPLACE "\\" "\\\\" path "${path}")
    string(REPLACE "\"" "\\\"" path "${path}")
    string(REPLACE "`" "\\`" path "${path}")
    string(REPLACE "$" "\\$" path "${path}")
    set(path "\"${path}\"")
    string(REPLACE "\\" "\\\\" path "${path}")
    string(REPLACE "%" "%%" path "${path}")
    set(${out_var} "${path}" PARENT_SCOPE)
endfunction()

# tarnoly_install_link(<link> <target>): a relative symbolic link, so that the tree under DESTDIR is whole.
function(tarnoly_install_link link target)
    get_filename_component(folder "${link}" DIRECTORY)
    file(RELATIVE_PATH relative "${folder}" "${target}")
    install(CODE "
        file(MAKE_DIRECTORY \"\$ENV{DESTDIR}${folder}\")
        message(STATUS \"Installing: \$ENV{DESTDIR}${link} -> ${relative}\")
        file(CREATE_LINK \"${relative}\" \"\$ENV{DESTDIR}${link}\" SYMBOLIC)
    ")
endfunction()

get_filename_component(_installed_app_parent "${TARNOLY_PATH_applicationBundle}" DIRECTORY)
install(DIRECTORY "${TARNOLY_APP_DIR}" DESTINATION "${_installed_app_parent}" USE_SOURCE_PERMISSIONS)
tarnoly_install_link("${TARNOLY_PATH_adminCommand}" "${TARNOLY_PATH_adminToolExecutable}")

tarnoly_systemd_exec(TARNOLY_DAEMON_EXEC "${TARNOLY_PATH_daemonExecutable}")
# systemd names a service's runtime folder relative to /run.
file(RELATIVE_PATH TARNOLY_DAEMON_RUNTIME_DIRECTORY "/run" "${TARNOLY_PATH_socketFolder}")
configure_file("${CMAKE_SOURCE_DIR}/daemon/tarnolyd.service.in" "${CMAKE_BINARY_DIR}/daemon/tarnolyd.service" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/daemon/tarnolyd.service" DESTINATION "${TARNOLY_PATH_systemdUnitFolder}")
install(FILES "${CMAKE_SOURCE_DIR}/daemon/com.tarnoly.system.privilege.admin.policy"
    DESTINATION "${TARNOLY_PATH_polkitActionsFolder}")

if(TARNOLY_WITH_WIDGETS)
    # "tarnoly" on the PATH: a link, since the application finds its bundle where it really lies.
    tarnoly_install_link("${TARNOLY_PATH_settingsCommand}" "${TARNOLY_PATH_hostExecutable}")
    # The desktop's application menu lists the settings application under its own icon.
    tarnoly_desktop_exec(TARNOLY_HOST_EXEC "${TARNOLY_PATH_hostExecutable}")
    configure_file("${CMAKE_SOURCE_DIR}/host/tarnoly.desktop.in" "${CMAKE_BINARY_DIR}/host/tarnoly.desktop" @ONLY)
    install(FILES "${CMAKE_BINARY_DIR}/host/tarnoly.desktop" DESTINATION "${TARNOLY_PATH_desktopEntryFolder}")
    install(FILES "${CMAKE_SOURCE_DIR}/host/tarnoly.svg" DESTINATION "${TARNOLY_PATH_iconFolder}")
    # The session starts the agent of every user who logs in.
    tarnoly_desktop_exec(TARNOLY_AGENT_EXEC "${TARNOLY_PATH_agentExecutable}")
    configure_file("${CMAKE_SOURCE_DIR}/agent/tarnoly-agent.desktop.in" "${CMAKE_BINARY_DIR}/agent/tarnoly-agent.desktop"
        @ONLY)
    install(FILES "${CMAKE_BINARY_DIR}/agent/tarnoly-agent.desktop" DESTINATION "${TARNOLY_PATH_autostartFolder}")
endif()

if(TARNOLY_WITH_WIDGETS)
    # The system's documentation folder leads to the user's guide in the bundle, where the agent opens it,
    # rather than holding second copies.
    get_filename_component(_installed_resources "${TARNOLY_PATH_daemonExecutable}" DIRECTORY)
    tarnoly_install_link("${TARNOLY_PATH_documentationFolder}/user-guide.en.pdf" "${_installed_resources}/User's guide.pdf")
    tarnoly_install_link("${TARNOLY_PATH_documentationFolder}/user-guide.fr.pdf"
        "${_installed_resources}/Guide de l'utilisateur.pdf")
endif()
