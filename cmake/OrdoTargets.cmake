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

# Compiles JUCE modules into a static library of ours, once. Linking them
# PRIVATE keeps their sources out of every user of the library (no duplicate
# symbols); the users still need the modules' headers and definitions, so
# those are passed on, and the system libraries the modules need follow as
# link-only dependencies.
function(ordo_link_juce_modules target)
    target_link_libraries(${target} PRIVATE ${ARGN})
    foreach(module IN LISTS ARGN)
        target_compile_definitions(${target} PUBLIC
            $<TARGET_PROPERTY:${module},INTERFACE_COMPILE_DEFINITIONS>)
        target_include_directories(${target} PUBLIC
            $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
    endforeach()
endfunction()
