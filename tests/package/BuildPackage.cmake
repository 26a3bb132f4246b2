# `cpack -G DEB` into DEB_DIR: the one package the checks after it read.
include(${CMAKE_CURRENT_LIST_DIR}/Layout.cmake)

find_program(DPKG_DEB dpkg-deb)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT DPKG_DEB OR NOT DPKG_SHLIBDEPS)
    message(STATUS "dpkg-deb or dpkg-shlibdeps missing (Debian's dpkg-dev): no package to check")
    # The test's skip code.
    cmake_language(EXIT 77)
endif()

file(REMOVE_RECURSE ${DEB_DIR})
file(MAKE_DIRECTORY ${DEB_DIR})
execute_process(COMMAND cpack -G DEB -B ${DEB_DIR} --config ${BUILD_DIR}/CPackConfig.cmake
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
check("cpack failed (${rc}): ${out}${err}" rc EQUAL 0)
file(GLOB debs ${DEB_DIR}/*.deb)
list(LENGTH debs count)
check("cpack made ${count} packages: ${debs}" count EQUAL 1)
message(STATUS "built ${debs}")
