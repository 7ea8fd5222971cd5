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

# Adds a launcher executable built from the shared window code with its own deployment settings.
# The production launcher uses the cache settings; tests build a loopback variant the same way.
function(wt_add_launcher target)
    cmake_parse_arguments(ARG "" "CONTENT_BASE_URL;DOWNLOAD_PAGE_URL;WEBSITE_URL;CHAT_INVITE_URL;EXTRA_CA_FILE" "" ${ARGN})
    wt_check_content_base_url("${ARG_CONTENT_BASE_URL}")
    # A Windows path's backslashes would be escapes in the C string; Qt takes "/" everywhere.
    file(TO_CMAKE_PATH "${ARG_EXTRA_CA_FILE}" extra_ca_file)
    add_executable(${target} WIN32
        ${PROJECT_SOURCE_DIR}/src/app/main.cpp
        ${PROJECT_SOURCE_DIR}/src/app/deployment.h
        ${PROJECT_SOURCE_DIR}/src/app/deployment.cpp
        ${PROJECT_SOURCE_DIR}/src/app/extra_ca.h
        ${PROJECT_SOURCE_DIR}/src/app/extra_ca.cpp)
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
        WT_EXTRA_CA_FILE_VALUE="${extra_ca_file}")
    target_link_libraries(${target} PRIVATE wt_launcher_window wt_single_instance wt_resources)
endfunction()
