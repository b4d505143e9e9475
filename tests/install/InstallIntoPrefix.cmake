# Installs the build into a fresh prefix, as a user would.
# cmake -DBUILD_DIR=<build> -DPREFIX=<prefix> -P InstallIntoPrefix.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
    RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "cmake --install failed: ${failed}")
endif()
