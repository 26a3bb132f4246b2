# lintian finds no error and no warning in the package.
include(${CMAKE_CURRENT_LIST_DIR}/Layout.cmake)
find_package_file()

find_program(LINTIAN lintian)
if(NOT LINTIAN)
    message(STATUS "lintian not installed: the package is not checked")
    cmake_language(EXIT 77)
endif()
execute_process(COMMAND ${LINTIAN} --info --fail-on error,warning ${deb}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "lintian --info: exit ${rc}\n${out}${err}")
string(REGEX MATCH "(^|\n)[EW]: [^\n]*" tag "${out}")
check("lintian: ${tag}" NOT tag)
check("lintian exit ${rc}:\n${out}${err}" rc EQUAL 0)
