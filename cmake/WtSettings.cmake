# A base URL without its trailing slash silently builds wrong archive URLs, because names are
# appended to it as text; refuse it at configure time instead.
function(wt_check_content_base_url url)
    if(NOT url MATCHES "^https://[^/]+/")
        message(FATAL_ERROR "WT_CONTENT_BASE_URL must be an https:// URL, got '${url}'")
    endif()
    if(NOT url MATCHES "/$")
        message(FATAL_ERROR "WT_CONTENT_BASE_URL must end with '/', got '${url}'")
    endif()
endfunction()

# A pinned key that is not one would make the launcher refuse every release; say so at configure
# time instead. Empty is fine: that launcher does not check signatures.
function(wt_check_release_public_key key)
    if(NOT key STREQUAL "" AND NOT key MATCHES "^[A-Za-z0-9+/]+=$")
        message(FATAL_ERROR "WT_RELEASE_PUBLIC_KEY must be the one base64 line that "
                            "'wt-publish keygen' writes to release.pub, got '${key}'")
    endif()
    string(LENGTH "${key}" length)
    if(NOT key STREQUAL "" AND NOT length EQUAL 44)
        message(FATAL_ERROR "WT_RELEASE_PUBLIC_KEY must be 44 characters (a 32-byte key), got ${length}")
    endif()
endfunction()

# A key with one character mistyped, or another studio's, is still well formed; only a second,
# independent copy of it tells. The fingerprint is what `wt-publish keygen` printed and what
# `wt-publish fingerprint release.pub` prints: the first 16 hex digits of the key text's SHA-256.
function(wt_check_release_key_fingerprint key fingerprint)
    # A fingerprint alone means a studio that wanted a pinned launcher and whose key got lost on
    # the way (an empty value, a misspelt option): without this it would build an unsigned one.
    if(key STREQUAL "" AND NOT fingerprint STREQUAL "")
        message(FATAL_ERROR "WT_RELEASE_KEY_FINGERPRINT is given but WT_RELEASE_PUBLIC_KEY is "
                            "empty: pass the studio's key as -DWT_RELEASE_PUBLIC_KEY=<the line of "
                            "release.pub> (check the option's spelling), or neither for a launcher "
                            "of unsigned releases")
    endif()
    if(key STREQUAL "")
        return()
    endif()
    string(SHA256 digest "${key}")
    string(SUBSTRING "${digest}" 0 16 expected)
    string(TOLOWER "${fingerprint}" given)
    if(given STREQUAL "")
        message(FATAL_ERROR "WT_RELEASE_PUBLIC_KEY needs WT_RELEASE_KEY_FINGERPRINT beside it: "
                            "run 'wt-publish fingerprint release.pub' on the studio's key")
    endif()
    if(NOT given STREQUAL expected)
        message(FATAL_ERROR "WT_RELEASE_PUBLIC_KEY is not the key of fingerprint '${fingerprint}' "
                            "(its own is ${expected}): the key was mistyped, or it is another "
                            "key than the studio's release.pub")
    endif()
endfunction()

# How many archives an update fetches at once. 1 is the launcher as it always was: one archive
# after another, each over a connection of its own. Past 16 a content server sees one player as
# a crowd, and the launcher clamps it anyway; anything but a whole number is a typo.
function(wt_check_downloads_in_flight count)
    if(NOT count MATCHES "^[0-9]+$" OR count LESS 1 OR count GREATER 16)
        message(FATAL_ERROR "WT_DOWNLOADS_IN_FLIGHT must be a whole number from 1 (one archive "
                            "at a time, the default) to 16, got '${count}'")
    endif()
endfunction()

# Adds a launcher executable built from the shared window code with its own deployment settings.
# The production launcher uses the cache settings; tests build a loopback variant the same way.
# DOWNLOADS_IN_FLIGHT (default 1) is the number of archives an update fetches at once.
# RELEASE_PUBLIC_KEY pins a key given as text; RELEASE_KEY_DIR instead makes a key pair there with
# wt-publish at build time (tests and the demo: no secret key ever lies in the sources).
function(wt_add_launcher target)
    cmake_parse_arguments(ARG "" "CONTENT_BASE_URL;DOWNLOAD_PAGE_URL;WEBSITE_URL;CHAT_INVITE_URL;EXTRA_CA_FILE;RELEASE_PUBLIC_KEY;RELEASE_KEY_DIR;DOWNLOADS_IN_FLIGHT" "" ${ARGN})
    wt_check_content_base_url("${ARG_CONTENT_BASE_URL}")
    wt_check_release_public_key("${ARG_RELEASE_PUBLIC_KEY}")
    if(NOT DEFINED ARG_DOWNLOADS_IN_FLIGHT)
        set(ARG_DOWNLOADS_IN_FLIGHT 1)
    endif()
    wt_check_downloads_in_flight("${ARG_DOWNLOADS_IN_FLIGHT}")
    set(key_header_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_release_key)
    set(key_header ${key_header_dir}/release_public_key.h)
    if(ARG_RELEASE_KEY_DIR)
        add_custom_command(OUTPUT ${key_header}
            COMMAND ${CMAKE_COMMAND} -DPUBLISHER=$<TARGET_FILE:wt-publish>
                -DKEY_DIR=${ARG_RELEASE_KEY_DIR} -DHEADER=${key_header}
                -P ${PROJECT_SOURCE_DIR}/cmake/WriteReleaseKeyHeader.cmake
            DEPENDS wt-publish ${PROJECT_SOURCE_DIR}/cmake/WriteReleaseKeyHeader.cmake
            COMMENT "Release key pair for ${target} in ${ARG_RELEASE_KEY_DIR}"
            VERBATIM)
    else()
        file(CONFIGURE OUTPUT ${key_header}
            CONTENT "#define WT_RELEASE_PUBLIC_KEY_VALUE \"${ARG_RELEASE_PUBLIC_KEY}\"\n")
    endif()
    # A Windows path's backslashes would be escapes in the C string; Qt takes "/" everywhere.
    # Not file(TO_CMAKE_PATH): on a Linux host it reads "Z:/ca.pem" as a list split at ":".
    string(REPLACE "\\" "/" extra_ca_file "${ARG_EXTRA_CA_FILE}")
    add_executable(${target} WIN32
        ${PROJECT_SOURCE_DIR}/src/app/main.cpp
        ${PROJECT_SOURCE_DIR}/src/app/deployment.h
        ${PROJECT_SOURCE_DIR}/src/app/deployment.cpp
        ${PROJECT_SOURCE_DIR}/src/app/extra_ca.h
        ${PROJECT_SOURCE_DIR}/src/app/extra_ca.cpp
        ${key_header})
    target_include_directories(${target} PRIVATE ${key_header_dir})
    if(WIN32)
        # Configured from resources/launcher.rc.in by resources/CMakeLists.txt.
        target_sources(${target} PRIVATE ${PROJECT_BINARY_DIR}/resources/launcher.rc)
        target_link_libraries(${target} PRIVATE Qt5::WinMain)
        if(MSVC)
            # The script brings the manifest; one from the linker would be a second resource
            # of the same type and number.
            target_link_options(${target} PRIVATE /MANIFEST:NO)
        endif()
    endif()
    target_compile_definitions(${target} PRIVATE
        WT_CONTENT_BASE_URL_VALUE="${ARG_CONTENT_BASE_URL}"
        WT_DOWNLOAD_PAGE_URL_VALUE="${ARG_DOWNLOAD_PAGE_URL}"
        WT_WEBSITE_URL_VALUE="${ARG_WEBSITE_URL}"
        WT_CHAT_INVITE_URL_VALUE="${ARG_CHAT_INVITE_URL}"
        WT_EXTRA_CA_FILE_VALUE="${extra_ca_file}"
        WT_DOWNLOADS_IN_FLIGHT_VALUE=${ARG_DOWNLOADS_IN_FLIGHT})
    target_link_libraries(${target} PRIVATE wt_launcher_window wt_single_instance wt_screen_fit
        wt_resources)
    if(TARGET wt_low_delay_connect)
        target_link_libraries(${target} PRIVATE wt_low_delay_connect)
    endif()
endfunction()

# A Release launcher that keeps an example address opens a page that does not exist (or, for the
# content URL, never finds its game). The example values are fine for tests and the demo, so only
# Release builds are warned, and only warned: a studio may configure a Release build to try it.
# Examples are the defaults above and any host under the names reserved for examples
# (.example, example.com, example.net, example.org), as in the README's commands.
function(wt_warn_example_urls)
    if(NOT CMAKE_BUILD_TYPE STREQUAL "Release")
        return()
    endif()
    set(examples "")
    foreach(setting WT_CONTENT_BASE_URL WT_DOWNLOAD_PAGE_URL WT_WEBSITE_URL WT_CHAT_INVITE_URL)
        string(REGEX MATCH "^[a-zA-Z]+://([^/:]+)" _ "${${setting}}")
        string(TOLOWER "${CMAKE_MATCH_1}" host)
        if(host MATCHES "(^|\\.)(example|example\\.com|example\\.net|example\\.org)$")
            string(APPEND examples "\n  ${setting} = ${${setting}}")
        endif()
    endforeach()
    if(examples)
        message(WARNING "This Release build keeps example addresses, which players cannot reach:"
                        "${examples}\nSet each to your own with -D<SETTING>=<URL> "
                        "(docs/publishing.md, \"Building the tools and the launcher\").")
    endif()
endfunction()

# Adds sources that only the builds for systems other than Windows compile. They are recorded
# too: the syntax check of src/ as Windows code (tests/windows) runs in such a build and must
# leave out every file that the Windows build never compiles.
function(wt_sources_not_for_windows target)
    target_sources(${target} PRIVATE ${ARGN})
    foreach(source ${ARGN})
        set_property(GLOBAL APPEND PROPERTY WT_NOT_BUILT_FOR_WINDOWS
                     ${CMAKE_CURRENT_SOURCE_DIR}/${source})
    endforeach()
endfunction()
