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

# A layer of the program: a static library of one source folder that links
# only the layers below it. What a library may include is what its include
# path shows, so the path of each layer is a folder of its own in the build
# tree that holds links to its headers alone (under the folder's own name, so
# that "model/MiraProX.h" reads the same everywhere). A library sees its own
# headers and those of the layers it links; a lower layer that includes a
# higher one does not compile. The source folder itself is on no include path.
#
#   ordo_add_layer(TARGET FOLDER [EXCLUDE SUBFOLDER...] SOURCES FILE... LINKS LAYER...)
function(ordo_add_layer target folder)
    cmake_parse_arguments(PARSE_ARGV 2 layer "" "" "EXCLUDE;SOURCES;LINKS")

    add_library(${target} STATIC)
    ordo_target_sources(${target} ${layer_SOURCES})
    target_link_libraries(${target} PUBLIC ${layer_LINKS})
    ordo_layer_headers(${target} ${folder} ${layer_EXCLUDE})
endfunction()

# Gives TARGET a public include folder that shows the headers under FOLDER
# (without the listed subfolders) as FOLDER/..., and nothing else of ours.
function(ordo_layer_headers target folder)
    set(view "${CMAKE_BINARY_DIR}/layers/${target}")
    set(excluded ${ARGN})

    # Made anew at each configure, so that a header moved away is gone from
    # the view; the build sees the headers themselves, not the links' times.
    file(REMOVE_RECURSE "${view}")
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE "${PROJECT_SOURCE_DIR}/${folder}"
        "${PROJECT_SOURCE_DIR}/${folder}/*.h")

    foreach(header IN LISTS headers)
        set(skip FALSE)
        foreach(subfolder IN LISTS excluded)
            if(header MATCHES "^${subfolder}/")
                set(skip TRUE)
            endif()
        endforeach()
        if(NOT skip)
            get_filename_component(parent "${view}/${folder}/${header}" DIRECTORY)
            file(MAKE_DIRECTORY "${parent}")
            file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}/${header}" "${view}/${folder}/${header}"
                SYMBOLIC COPY_ON_ERROR)
        endif()
    endforeach()

    target_include_directories(${target} PUBLIC "${view}")
endfunction()
