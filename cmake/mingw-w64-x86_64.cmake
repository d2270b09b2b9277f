# Cross-builds Ordo for 64-bit Windows on Debian with MinGW-w64 (gcc, posix
# threads), against Debian's JUCE and the libpng/libjpeg that
# scripts/build-windows.sh builds into its deps folder (ORDO_WINDOWS_DEPS).
# Everything is linked statically: the programs run with no DLL beside them.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ordo_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ordo_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ordo_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${ordo_mingw}-windres)
# gcc's own ar and ranlib wrappers, so that archives of LTO objects work too.
set(CMAKE_AR ${ordo_mingw}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${ordo_mingw}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers only from the MinGW sysroot and our deps folder;
# programs (juceaide, help2man) from the host. Packages from both: JUCE's
# CMake package lives on the host.
set(ORDO_WINDOWS_DEPS "" CACHE PATH "Where scripts/build-windows.sh installed libpng and libjpeg for Windows")
set(CMAKE_FIND_ROOT_PATH /usr/${ordo_mingw} ${ORDO_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# A cross build does not search the host's multiarch folder for packages.
file(GLOB ordo_juce_dirs /usr/lib/x86_64-linux-gnu/cmake/JUCE-*)
if(ordo_juce_dirs AND NOT JUCE_DIR)
    list(GET ordo_juce_dirs 0 ordo_juce_dir)
    set(JUCE_DIR "${ordo_juce_dir}" CACHE PATH "Debian's JUCE CMake package")
endif()

# The framework includes png.h and jpeglib.h from the system; here they are
# the ones built for Windows.
if(ORDO_WINDOWS_DEPS)
    include_directories(SYSTEM "${ORDO_WINDOWS_DEPS}/include")
    link_directories("${ORDO_WINDOWS_DEPS}/lib")
endif()

# pkg-config (the framework finds libpng and libjpeg with it) sees only the
# Windows libraries, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${ORDO_WINDOWS_DEPS}/lib/pkgconfig:/usr/${ordo_mingw}/lib/pkgconfig")

# No DLL of the compiler beside the programs: its runtime is linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Tests and tools that run what was built (juceaide excepted) run it under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
