# Precompiled headers for the Qt-heavy targets (-DTARNOLY_PRECOMPILED_HEADERS=ON; CI's clang pass uses
# them, where parsing Qt's headers is most of an unoptimized compile). The Kit's two libraries each build
# one; every other target reuses the one of the half it links, so that Qt's headers are parsed once per
# half instead of once per source. The gcc builds leave them off: they share their objects through
# ccache instead, which precompiled headers would defeat.
#
# tarnoly_precompile_headers() is called once, after every target has been declared.

set(TARNOLY_PRECOMPILED_CORE_HEADERS
    <algorithm> <functional> <memory> <optional>
    <QByteArray> <QCoreApplication> <QDateTime> <QDeadlineTimer> <QDir> <QFile> <QFileInfo> <QHash>
    <QList> <QLoggingCategory> <QMetaType> <QMutex> <QObject> <QPointer> <QString> <QStringList>
    <QThread> <QTimer> <QVariant> <QVariantMap>)
set(TARNOLY_PRECOMPILED_WIDGET_HEADERS
    <QApplication> <QDialog> <QLabel> <QMouseEvent> <QPainter> <QPushButton> <QTableView> <QWidget>)

# Sets <result> to TRUE when <target> links <wanted>, directly or through the project's own libraries.
function(_tarnoly_links_to target wanted result)
    set(queue ${target})
    set(seen "")
    while(queue)
        list(POP_FRONT queue current)
        if(current STREQUAL wanted)
            set(${result} TRUE PARENT_SCOPE)
            return()
        endif()
        if(current IN_LIST seen OR NOT TARGET ${current})
            continue()
        endif()
        list(APPEND seen ${current})
        get_target_property(imported ${current} IMPORTED)
        if(imported)
            continue()
        endif()
        get_target_property(type ${current} TYPE)
        set(properties INTERFACE_LINK_LIBRARIES)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            list(APPEND properties LINK_LIBRARIES)
        endif()
        foreach(property IN LISTS properties)
            get_target_property(libraries ${current} ${property})
            if(libraries)
                foreach(library IN LISTS libraries)
                    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" library "${library}")
                    list(APPEND queue "${library}")
                endforeach()
            endif()
        endforeach()
    endwhile()
    set(${result} FALSE PARENT_SCOPE)
endfunction()

function(_tarnoly_targets_in directory result)
    get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        _tarnoly_targets_in("${subdirectory}" more)
        list(APPEND targets ${more})
    endforeach()
    set(${result} ${targets} PARENT_SCOPE)
endfunction()

function(tarnoly_precompile_headers)
    if(NOT TARNOLY_PRECOMPILED_HEADERS)
        return()
    endif()
    target_precompile_headers(TarnolyKit PRIVATE ${TARNOLY_PRECOMPILED_CORE_HEADERS})
    set(halves TarnolyKit)
    if(TARGET TarnolyKitWidgets)
        target_precompile_headers(TarnolyKitWidgets PRIVATE
            ${TARNOLY_PRECOMPILED_CORE_HEADERS} ${TARNOLY_PRECOMPILED_WIDGET_HEADERS})
        set(halves TarnolyKitWidgets TarnolyKit)
    endif()

    _tarnoly_targets_in("${PROJECT_SOURCE_DIR}" targets)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(target IN_LIST halves OR NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY|STATIC_LIBRARY|OBJECT_LIBRARY)$")
            continue()
        endif()
        # The widget half first: a target that links it links the core too.
        foreach(half IN LISTS halves)
            _tarnoly_links_to(${target} ${half} links)
            if(links)
                set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${half})
                break()
            endif()
        endforeach()
    endforeach()
endfunction()
