# tarnoly_add_plugin(<Name>
#     IDENTIFIER <CFBundleIdentifier>       the plug-in identifier, stored as an entry's "Action Type"
#     DESTINATION <folder that receives <Name>.tlplugin>
#     SOURCES <file>...                     the main code object: daemon and agent sides, Kit core only
#     [EDITOR_SOURCES <file>...]            the editor object, linking the Kit's widget half; left out
#                                           (with its Info.plist keys) when TARNOLY_WITH_WIDGETS is OFF
#     [DAEMON_CLASS <class>] [USER_AGENT_CLASS <class>] [EDIT_CLASS <class>]
#     [EDIT_INTERFACE <name>] [USER_AGENT_INTERFACE <name>]   interface files named in Info.plist
#     [INTERFACES <file.ui>...] [IMAGES <file.png>...] [RESOURCES <file>...]
#     [LOCALIZATIONS <Language.lproj>...]   string tables, "Plugin Name" among them
#     [LIBRARIES <target>...] [EDITOR_LIBRARIES <target>...]
#     [INFO_KEYS <key> <string value> ...]  further Info.plist strings
#     [OUT_VAR <variable>])                 receives the bundle's folder
#
# Every name and value is escaped for XML, so that any text gives a valid Info.plist.
# The code objects are targets named <Name>PlugIn and <Name>PlugInEditor.
function(tarnoly_add_plugin name)
    cmake_parse_arguments(P ""
        "IDENTIFIER;DESTINATION;DAEMON_CLASS;USER_AGENT_CLASS;EDIT_CLASS;EDIT_INTERFACE;USER_AGENT_INTERFACE;OUT_VAR"
        "SOURCES;EDITOR_SOURCES;INTERFACES;IMAGES;RESOURCES;LOCALIZATIONS;LIBRARIES;EDITOR_LIBRARIES;INFO_KEYS"
        ${ARGN})
    foreach(required IDENTIFIER DESTINATION SOURCES)
        if(NOT P_${required})
            message(FATAL_ERROR "tarnoly_add_plugin(${name}): ${required} is required")
        endif()
    endforeach()

    set(main_target ${name}PlugIn)
    add_library(${main_target} MODULE ${P_SOURCES})
    set_target_properties(${main_target} PROPERTIES OUTPUT_NAME ${name})
    # The daemon maps this object as root: it must never pull in the widget toolkit.
    target_link_libraries(${main_target} PRIVATE TarnolyKit ${P_LIBRARIES})

    set(with_editor OFF)
    set(editor_arguments "")
    if(P_EDITOR_SOURCES AND TARNOLY_WITH_WIDGETS)
        set(with_editor ON)
        set(editor_target ${name}PlugInEditor)
        add_library(${editor_target} MODULE ${P_EDITOR_SOURCES})
        target_link_libraries(${editor_target} PRIVATE TarnolyKitWidgets ${P_EDITOR_LIBRARIES})
        set(editor_arguments EDITOR ${editor_target})
    endif()

    set(keys "")
    if(P_DAEMON_CLASS)
        _tarnoly_plugin_key(keys TLDaemonClass "${P_DAEMON_CLASS}")
    endif()
    if(P_USER_AGENT_CLASS)
        _tarnoly_plugin_key(keys TLUserAgentClass "${P_USER_AGENT_CLASS}")
    endif()
    if(P_USER_AGENT_INTERFACE)
        _tarnoly_plugin_key(keys TLUserAgentNib "${P_USER_AGENT_INTERFACE}")
    endif()
    if(with_editor AND P_EDIT_CLASS)
        _tarnoly_plugin_key(keys TLEditClass "${P_EDIT_CLASS}")
    endif()
    if(with_editor AND P_EDIT_INTERFACE)
        _tarnoly_plugin_key(keys TLEditNibFile "${P_EDIT_INTERFACE}")
    endif()
    list(LENGTH P_INFO_KEYS info_length)
    math(EXPR odd "${info_length} % 2")
    if(odd)
        message(FATAL_ERROR "tarnoly_add_plugin(${name}): INFO_KEYS takes key and value pairs")
    endif()
    while(P_INFO_KEYS)
        list(POP_FRONT P_INFO_KEYS key value)
        _tarnoly_plugin_key(keys "${key}" "${value}")
    endwhile()

    # The template is configured twice: here for the plug-in's keys, then by tarnoly_add_bundle for the
    # executable's name, whose placeholder must survive the first pass.
    set(executable_placeholder "@TARNOLY_BUNDLE_EXECUTABLE@")
    tarnoly_xml_escape(escaped_identifier "${P_IDENTIFIER}")
    tarnoly_xml_escape(escaped_name "${name}")
    set(template "${CMAKE_CURRENT_BINARY_DIR}/${name}.tlplugin.Info.plist.in")
    file(CONFIGURE OUTPUT "${template}" @ONLY CONTENT [[<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>CFBundleIdentifier</key>
  <string>@escaped_identifier@</string>
  <key>CFBundleName</key>
  <string>@escaped_name@</string>
  <key>CFBundlePackageType</key>
  <string>BNDL</string>
  <key>CFBundleDevelopmentRegion</key>
  <string>English</string>
  <key>CFBundleExecutable</key>
  <string>@executable_placeholder@</string>
  <key>CFBundleShortVersionString</key>
  <string>@PROJECT_VERSION@</string>
  <key>CFBundleVersion</key>
  <string>@TARNOLY_BUNDLE_VERSION@</string>
@keys@</dict>
</plist>
]])

    tarnoly_add_bundle(${name}
        EXTENSION tlplugin
        DESTINATION "${P_DESTINATION}"
        INFO_PLIST "${template}"
        EXECUTABLE ${main_target}
        ${editor_arguments}
        RESOURCES ${P_INTERFACES} ${P_IMAGES} ${P_RESOURCES}
        LOCALIZATIONS ${P_LOCALIZATIONS}
        OUT_VAR bundle_dir)
    if(P_OUT_VAR)
        set(${P_OUT_VAR} "${bundle_dir}" PARENT_SCOPE)
    endif()
endfunction()

# Appends one string entry of an Info.plist dictionary to <variable>. A function rather than a macro, so
# that the text is never evaluated again as CMake code.
function(_tarnoly_plugin_key out_var key value)
    tarnoly_xml_escape(key "${key}")
    tarnoly_xml_escape(value "${value}")
    set(${out_var} "${${out_var}}  <key>${key}</key>\n  <string>${value}</string>\n" PARENT_SCOPE)
endfunction()
