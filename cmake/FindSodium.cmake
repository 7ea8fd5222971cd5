# Finds libsodium and provides it as the imported target Sodium::Sodium.
#
# Where it looks, first found wins:
#   1. SODIUM_INCLUDE_DIR and SODIUM_LIBRARY, when given (cache variables): used as they are.
#   2. Below each CMAKE_PREFIX_PATH entry (include/sodium.h; lib/ with libsodium.so, .dll.a, .a
#      or sodium.lib), as given: in a cross build these are the target's own folders, so they
#      are not re-rooted below CMAKE_FIND_ROOT_PATH the way system folders are.
#   3. Where pkg-config's libsodium.pc points, when pkg-config is there (Debian's libsodium-dev).
#   4. CMake's usual places for the platform being built for.
# Sets Sodium_FOUND, SODIUM_INCLUDE_DIR and SODIUM_LIBRARY.

set(_sodium_prefixes ${CMAKE_PREFIX_PATH})
if(_sodium_prefixes)
    find_path(SODIUM_INCLUDE_DIR sodium.h
        PATHS ${_sodium_prefixes} PATH_SUFFIXES include
        NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    find_library(SODIUM_LIBRARY NAMES sodium libsodium
        PATHS ${_sodium_prefixes} PATH_SUFFIXES lib
        NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
endif()

find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND AND NOT CMAKE_CROSSCOMPILING)
    pkg_check_modules(PC_SODIUM QUIET libsodium)
endif()
find_path(SODIUM_INCLUDE_DIR sodium.h HINTS ${PC_SODIUM_INCLUDEDIR} ${PC_SODIUM_INCLUDE_DIRS})
find_library(SODIUM_LIBRARY NAMES sodium libsodium
    HINTS ${PC_SODIUM_LIBDIR} ${PC_SODIUM_LIBRARY_DIRS})

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Sodium
    REQUIRED_VARS SODIUM_LIBRARY SODIUM_INCLUDE_DIR
    FAIL_MESSAGE "libsodium not found: install libsodium-dev (scripts/install-deps.sh), add its prefix to CMAKE_PREFIX_PATH, or set SODIUM_INCLUDE_DIR and SODIUM_LIBRARY")

if(Sodium_FOUND AND NOT TARGET Sodium::Sodium)
    add_library(Sodium::Sodium UNKNOWN IMPORTED)
    set_target_properties(Sodium::Sodium PROPERTIES
        IMPORTED_LOCATION "${SODIUM_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${SODIUM_INCLUDE_DIR}")
endif()
mark_as_advanced(SODIUM_INCLUDE_DIR SODIUM_LIBRARY)
unset(_sodium_prefixes)
