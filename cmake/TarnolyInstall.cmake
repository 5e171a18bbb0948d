# `cmake --install` lays the staged tree under the prefix (normally "/") and adds the launch files.
install(DIRECTORY "${TARNOLY_STAGE_DIR}/Applications/" DESTINATION Applications USE_SOURCE_PERMISSIONS)
install(FILES "${CMAKE_SOURCE_DIR}/daemon/tarnolyd.service" DESTINATION lib/systemd/system)
install(FILES "${CMAKE_SOURCE_DIR}/daemon/com.tarnoly.system.privilege.admin.policy" DESTINATION share/polkit-1/actions)
