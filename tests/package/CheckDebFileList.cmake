# `cpack -G DEB` builds a package whose file list holds the layout under /usr
# and whose dependencies are the Debian packages the programs need.
include(${CMAKE_CURRENT_LIST_DIR}/Layout.cmake)

find_program(DPKG_DEB dpkg-deb)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT DPKG_DEB OR NOT DPKG_SHLIBDEPS)
    message(STATUS "dpkg-deb or dpkg-shlibdeps missing (Debian's dpkg-dev): no package to check")
    # The test's skip code.
    cmake_language(EXIT 77)
endif()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND cpack -G DEB -B ${WORK_DIR} --config ${BUILD_DIR}/CPackConfig.cmake
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
check("cpack failed (${rc}): ${out}${err}" rc EQUAL 0)
file(GLOB debs ${WORK_DIR}/*.deb)
list(LENGTH debs count)
check("cpack made ${count} packages: ${debs}" count EQUAL 1)

execute_process(COMMAND ${DPKG_DEB} -c ${debs} RESULT_VARIABLE rc OUTPUT_VARIABLE listing ERROR_VARIABLE err)
check("dpkg-deb -c: ${err}" rc EQUAL 0)
foreach(f ${expected_files})
    string(FIND "${listing}" " ./usr/${f}\n" at)
    check("the package lacks /usr/${f}:\n${listing}" at GREATER -1)
endforeach()
foreach(p ${expected_programs})
    string(REGEX MATCH "-rwxr-xr-x [^\n]* \\./usr/bin/${p}\n" m "${listing}")
    check("/usr/bin/${p} is not an executable in the package" m)
endforeach()

execute_process(COMMAND ${DPKG_DEB} -f ${debs} Package Depends RESULT_VARIABLE rc OUTPUT_VARIABLE fields)
check("dpkg-deb -f: exit ${rc}" rc EQUAL 0)
string(FIND "${fields}" "Package: dorvex\n" at)
check("the package is not named dorvex: ${fields}" at EQUAL 0)
string(REGEX MATCH "Depends: ([^\n]*)" m "${fields}")
string(REGEX REPLACE " *\\([^)]*\\)" "" names "${CMAKE_MATCH_1}")
string(REPLACE ", " ";" names "${names}")
# Debian 12's packages of the libraries the programs link, and of the SQL
# drivers Qt loads by name.
foreach(package libqt6core6 libqt6gui6 libqt6widgets6 libqt6sql6 libqt6sql6-sqlite libqt6sql6-psql
                libqt6multimedia6 libqt6printsupport6 libqt6svg6 libtiff6 libc6 libstdc++6)
    list(FIND names ${package} at)
    check("Depends lacks ${package}: ${CMAKE_MATCH_1}" at GREATER -1)
endforeach()
# Development packages are for building, never for running.
foreach(name ${names})
    check("Depends names a development package: ${name}" NOT name MATCHES "-dev$")
endforeach()
message(STATUS "Depends: ${CMAKE_MATCH_1}")
file(REMOVE_RECURSE ${WORK_DIR})
