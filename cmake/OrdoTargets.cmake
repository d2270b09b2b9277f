# Helpers shared by every target of ours.

# Adds sources to a target and gives exactly those files JUCE's recommended
# warnings, plus -Werror when ORDO_WARNINGS_AS_ERRORS is on. JUCE's own module
# sources, compiled into the same libraries, keep their own warnings as they are.
function(ordo_target_sources target)
    target_sources(${target} PRIVATE ${ARGN})

    get_target_property(warning_flags juce::juce_recommended_warning_flags INTERFACE_COMPILE_OPTIONS)
    set(flags ${warning_flags})
    if(ORDO_WARNINGS_AS_ERRORS)
        list(APPEND flags -Werror)
    endif()

    set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target}
        PROPERTIES COMPILE_OPTIONS "${flags}")
endfunction()

# Compiles JUCE modules into a static library of ours, once. JUCE's module
# targets bring the sources of every module they depend on with them, so
# linking juce_gui_basics would compile juce_core a second time in the GUI
# library; instead each module's own source is added here, and its headers and
# definitions are passed on to the library's users. The system libraries the
# modules need follow as link-only dependencies; the modules they depend on
# must be compiled by this library or by one it links.
function(ordo_link_juce_modules target)
    foreach(module IN LISTS ARGN)
        get_target_property(sources ${module} INTERFACE_SOURCES)
        get_target_property(definitions ${module} INTERFACE_COMPILE_DEFINITIONS)
        get_target_property(includes ${module} INTERFACE_INCLUDE_DIRECTORIES)
        get_target_property(libraries ${module} INTERFACE_LINK_LIBRARIES)

        target_sources(${target} PRIVATE ${sources})
        target_compile_definitions(${target} PUBLIC ${definitions})
        target_include_directories(${target} PUBLIC ${includes})

        foreach(library IN LISTS libraries)
            set(is_module FALSE)
            if(TARGET ${library})
                get_target_property(library_sources ${library} INTERFACE_SOURCES)
                if(library_sources)
                    set(is_module TRUE)
                endif()
            endif()
            if(NOT is_module)
                target_link_libraries(${target} PRIVATE ${library})
            endif()
        endforeach()
    endforeach()
endfunction()
