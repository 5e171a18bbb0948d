# tarnoly_add_bundle(<name>
#     EXTENSION <app|tlplugin|prefPane|framework>
#     DESTINATION <folder that receives <name>.<extension>>
#     INFO_PLIST <template>       configured with @ONLY; sees TARNOLY_BUNDLE_EXECUTABLE,
#                                 PROJECT_VERSION and TARNOLY_BUNDLE_VERSION
#     [EXECUTABLE <target>]       the main code object: Contents/Linux/<name>, or <name>.so for a library
#     [EDITOR <target>]           the widget-side code object: Contents/Linux/<executable>Editor.so
#     [RESOURCES <file>...]       copied into Contents/Resources (interface files, images)
#     [LOCALIZATIONS <dir>...]    <Language>.lproj folders copied into Contents/Resources
#     [OUT_VAR <variable>])       receives the bundle's folder
#
# A framework has no Contents/ folder: its libraries sit at the top and Info.plist in Resources/.
# The values given to the template are escaped for XML (tarnoly_xml_escape).

# tarnoly_xml_escape(<variable> <text>): sets <variable> to <text> fit for XML element content or an
# attribute value. An "@" becomes a character reference too, so that text configured into a template
# that is configured again cannot be taken for a placeholder.
function(tarnoly_xml_escape out_var text)
    # "&" first, so that the references written after it are not escaped twice.
    string(REPLACE "&" "&amp;" text "${text}")
    string(REPLACE "<" "&lt;" text "${text}")
    string(REPLACE ">" "&gt;" text "${text}")
    string(REPLACE "\"" "&quot;" text "${text}")
    string(REPLACE "'" "&apos;" text "${text}")
    string(REPLACE "@" "&#64;" text "${text}")
    set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

function(tarnoly_add_bundle name)
    cmake_parse_arguments(B "" "EXTENSION;DESTINATION;INFO_PLIST;EXECUTABLE;EDITOR;OUT_VAR"
        "RESOURCES;LOCALIZATIONS" ${ARGN})
    foreach(required EXTENSION DESTINATION INFO_PLIST)
        if(NOT B_${required})
            message(FATAL_ERROR "tarnoly_add_bundle(${name}): ${required} is required")
        endif()
    endforeach()

    set(bundle_dir "${B_DESTINATION}/${name}.${B_EXTENSION}")
    if(B_EXTENSION STREQUAL "framework")
        set(contents "${bundle_dir}")
        set(code_dir "${bundle_dir}")
        set(plist_path "${bundle_dir}/Resources/Info.plist")
    else()
        set(contents "${bundle_dir}/Contents")
        set(code_dir "${contents}/Linux")
        set(plist_path "${contents}/Info.plist")
    endif()
    set(resources_dir "${contents}/Resources")
    file(MAKE_DIRECTORY "${resources_dir}" "${code_dir}")

    set(TARNOLY_BUNDLE_EXECUTABLE "")
    if(B_EXECUTABLE)
        _tarnoly_place_code_object(${B_EXECUTABLE} "${code_dir}" "" TARNOLY_BUNDLE_EXECUTABLE)
    endif()
    if(B_EDITOR)
        if(NOT B_EXECUTABLE)
            message(FATAL_ERROR "tarnoly_add_bundle(${name}): an EDITOR needs an EXECUTABLE")
        endif()
        _tarnoly_place_code_object(${B_EDITOR} "${code_dir}" "${TARNOLY_BUNDLE_EXECUTABLE}Editor" unused)
    endif()
    # Escaped copies in this function's scope only; the caller's variables stay as they are.
    foreach(variable TARNOLY_BUNDLE_EXECUTABLE PROJECT_VERSION TARNOLY_BUNDLE_VERSION)
        tarnoly_xml_escape(${variable} "${${variable}}")
    endforeach()
    configure_file("${B_INFO_PLIST}" "${plist_path}" @ONLY)

    set(outputs "")
    foreach(file IN LISTS B_RESOURCES)
        get_filename_component(absolute "${file}" ABSOLUTE)
        get_filename_component(file_name "${absolute}" NAME)
        _tarnoly_copy_file("${absolute}" "${resources_dir}/${file_name}" outputs)
    endforeach()
    foreach(lproj IN LISTS B_LOCALIZATIONS)
        get_filename_component(absolute "${lproj}" ABSOLUTE)
        get_filename_component(lproj_name "${absolute}" NAME)
        file(GLOB_RECURSE lproj_files CONFIGURE_DEPENDS RELATIVE "${absolute}" "${absolute}/*")
        foreach(relative IN LISTS lproj_files)
            _tarnoly_copy_file("${absolute}/${relative}" "${resources_dir}/${lproj_name}/${relative}" outputs)
        endforeach()
    endforeach()

    string(MAKE_C_IDENTIFIER "${name}_${B_EXTENSION}_bundle" bundle_target)
    add_custom_target(${bundle_target} ALL DEPENDS ${outputs})
    foreach(code IN ITEMS ${B_EXECUTABLE} ${B_EDITOR})
        add_dependencies(${bundle_target} ${code})
    endforeach()
    if(B_OUT_VAR)
        set(${B_OUT_VAR} "${bundle_dir}" PARENT_SCOPE)
    endif()
endfunction()

function(_tarnoly_place_code_object target directory forced_name out_name)
    get_target_property(type ${target} TYPE)
    if(forced_name)
        set_target_properties(${target} PROPERTIES OUTPUT_NAME "${forced_name}")
    endif()
    get_target_property(output_name ${target} OUTPUT_NAME)
    if(NOT output_name)
        set(output_name ${target})
    endif()
    if(type STREQUAL "EXECUTABLE")
        set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${directory}")
    else()
        # A loadable code object is named after the bundle's executable, without the "lib" prefix.
        set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".so" LIBRARY_OUTPUT_DIRECTORY "${directory}")
    endif()
    tarnoly_stage_rpath(${target} "${directory}")
    set(${out_name} "${output_name}" PARENT_SCOPE)
endfunction()

function(_tarnoly_copy_file source destination outputs_var)
    add_custom_command(OUTPUT "${destination}"
        COMMAND ${CMAKE_COMMAND} -E copy_if_different "${source}" "${destination}"
        DEPENDS "${source}"
        COMMENT "Bundling ${destination}"
        VERBATIM)
    set(${outputs_var} ${${outputs_var}} "${destination}" PARENT_SCOPE)
endfunction()
