# Build-time step of wt_add_launcher(RELEASE_KEY_DIR): makes a release key pair in KEY_DIR with
# the publisher unless one is there already, then writes the public half into HEADER for the
# launcher to pin. The secret key stays in KEY_DIR, in the build tree, readable by its owner only.
#   cmake -DPUBLISHER=wt-publish -DKEY_DIR=dir -DHEADER=file -P WriteReleaseKeyHeader.cmake
if(NOT EXISTS "${KEY_DIR}/release.pub")
    execute_process(COMMAND "${PUBLISHER}" keygen "${KEY_DIR}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "wt-publish keygen ${KEY_DIR} failed")
    endif()
endif()
file(STRINGS "${KEY_DIR}/release.pub" public_key LIMIT_COUNT 1)
file(CONFIGURE OUTPUT "${HEADER}" CONTENT "#define WT_RELEASE_PUBLIC_KEY_VALUE \"${public_key}\"\n")
