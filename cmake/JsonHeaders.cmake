# The JSON reader's headers (nlohmann/json.hpp, Debian's nlohmann-json3-dev), as the interface
# target wt_json_headers. Headers only, the same for every target: a cross build takes them from
# the build machine too. They are copied into the build folder, because the folder they lie in
# (/usr/include) holds the build machine's C library as well, which must never come before the
# target's own on a cross compiler's path.
find_path(WT_JSON_INCLUDE_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
if(NOT WT_JSON_INCLUDE_DIR)
    message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev "
        "(scripts/install-deps.sh) or set WT_JSON_INCLUDE_DIR to the folder holding nlohmann/")
endif()
file(COPY ${WT_JSON_INCLUDE_DIR}/nlohmann DESTINATION ${CMAKE_BINARY_DIR}/json-headers)
add_library(wt_json_headers INTERFACE)
target_include_directories(wt_json_headers SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/json-headers)
# Its licence's notice goes with every program it is compiled into.
find_file(WT_JSON_COPYRIGHT copyright PATHS /usr/share/doc/nlohmann-json3-dev
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT WT_JSON_COPYRIGHT)
    message(FATAL_ERROR "the JSON reader's copyright file was not found: install "
        "nlohmann-json3-dev or set WT_JSON_COPYRIGHT to its licence's notice")
endif()
