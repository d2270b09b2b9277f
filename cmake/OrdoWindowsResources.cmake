# The Windows resources of a program: the version information Explorer shows
# in the file's properties (from project()), and optionally its icon, which
# Explorer, the Start menu and the .ordo files' association show.
#
#     ordo_add_windows_resources(TARGET DESCRIPTION "..."
#         [ICON_PNGS small.png ... ICON_PNG_256 large.png])
#
# ICON_PNGS are the icon's pictures up to 128 pixels, one per size, and
# ICON_PNG_256 the one of 256 pixels, which is kept as a PNG inside the icon
# (Windows expects that size so): icotool (Debian's icoutils) makes the .ico
# of them when the program is built.

enable_language(RC)

find_program(ORDO_ICOTOOL icotool)

function(ordo_add_windows_resources target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION;ICON_PNG_256" "ICON_PNGS")

    get_target_property(ordo_rc_name ${target} OUTPUT_NAME)
    if(NOT ordo_rc_name)
        set(ordo_rc_name ${target})
    endif()
    set(ordo_rc_file_name "${ordo_rc_name}.exe")
    set(ordo_rc_description "${arg_DESCRIPTION}")

    # Windows keeps four numbers; project() may give two or three.
    set(ordo_rc_version_numbers ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH} ${PROJECT_VERSION_TWEAK})
    list(TRANSFORM ordo_rc_version_numbers REPLACE "^$" "0")
    list(LENGTH ordo_rc_version_numbers ordo_rc_count)
    while(ordo_rc_count LESS 4)
        list(APPEND ordo_rc_version_numbers 0)
        list(LENGTH ordo_rc_version_numbers ordo_rc_count)
    endwhile()
    list(JOIN ordo_rc_version_numbers "," ordo_rc_version_commas)

    set(ordo_rc_folder "${CMAKE_CURRENT_BINARY_DIR}/windows-resources/${target}")
    set(ordo_rc_icon "")
    if(arg_ICON_PNGS)
        if(NOT ORDO_ICOTOOL)
            message(FATAL_ERROR "icotool (Debian's icoutils) is needed for the icon of ${ordo_rc_file_name}")
        endif()
        set(ico "${ordo_rc_folder}/${ordo_rc_name}.ico")
        # The pictures are named relative to the folder that asks.
        list(TRANSFORM arg_ICON_PNGS PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
        if(arg_ICON_PNG_256)
            set(arg_ICON_PNG_256 "${CMAKE_CURRENT_SOURCE_DIR}/${arg_ICON_PNG_256}")
        endif()
        set(icotool_large)
        if(arg_ICON_PNG_256)
            set(icotool_large "--raw=${arg_ICON_PNG_256}")
        endif()
        add_custom_command(
            OUTPUT "${ico}"
            COMMAND "${ORDO_ICOTOOL}" --create --output "${ico}" ${arg_ICON_PNGS} ${icotool_large}
            DEPENDS ${arg_ICON_PNGS} ${arg_ICON_PNG_256}
            VERBATIM)
        # The first icon of a program is the one Explorer shows for it.
        set(ordo_rc_icon "1 ICON \"${ico}\"")
    endif()

    set(rc "${ordo_rc_folder}/${ordo_rc_name}.rc")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/OrdoWindowsProgram.rc.in" "${rc}" @ONLY)
    target_sources(${target} PRIVATE "${rc}")
    if(arg_ICON_PNGS)
        target_sources(${target} PRIVATE "${ico}")
        set_source_files_properties("${rc}" PROPERTIES OBJECT_DEPENDS "${ico}")
    endif()
endfunction()
