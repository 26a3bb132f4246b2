# The package's dorvexdb, unpacked, stores one page of every format `ingest`
# takes, with the machine's Qt; every Qt plugin it loads on the way (the SQL
# driver, the image readers) comes from a package the Depends name. A new
# format is one more entry below.
include(${CMAKE_CURRENT_LIST_DIR}/Layout.cmake)
find_package_file()

# suffix:ITYPE, and how ImageMagick writes a page of it. TGA and PCX pages
# are read by the viewer's own decoders: a TGA as ImageMagick writes it,
# without the format's footer, and a run-length one.
set(formats tif:TIF png:PNG jpg:JPG gif:GIF bmp:BMP tga:TGA rle.tga:TGA pcx:PCX)
set(tif_options -monochrome -compress Group4 -density 204x196)
set(tga_options -type TrueColor)
set(rle.tga_options -type TrueColor -compress RLE)
set(pcx_options -monochrome)

find_program(CONVERT convert)
find_program(DPKG_QUERY dpkg-query)
if(NOT CONVERT OR NOT DPKG_QUERY)
    message(STATUS "ImageMagick's convert or dpkg-query missing: no pages to store")
    cmake_language(EXIT 77)
endif()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/root ${WORK_DIR}/data)
execute_process(COMMAND ${DPKG_DEB} -x ${deb} ${WORK_DIR}/root RESULT_VARIABLE rc ERROR_VARIABLE err)
check("dpkg-deb -x: exit ${rc}: ${err}" rc EQUAL 0)
set(dorvexdb ${WORK_DIR}/root/usr/bin/dorvexdb)

# Runs the unpacked dorvexdb with the dynamic loader's report, and adds the
# Qt plugins it loaded to `plugins`.
set(plugins)
macro(run_dorvexdb what)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_DEBUG=files ${dorvexdb} ${ARGN}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    string(REGEX MATCHALL "file=[^ \n]*/qt6/plugins/[^ \n]*\\.so" loaded "${err}")
    list(TRANSFORM loaded REPLACE "^file=" "")
    list(APPEND plugins ${loaded})
    string(REGEX REPLACE "(^|\n)[ \t]*[0-9]+:[^\n]*" "" said "${err}")
    check("${what}: exit ${rc}: ${out}${said}" rc EQUAL 0)
endmacro()

run_dorvexdb("dorvexdb init" init ${WORK_DIR}/data)
set(types)
foreach(format ${formats})
    string(REPLACE ":" ";" parts ${format})
    list(GET parts 0 suffix)
    list(GET parts 1 type)
    set(page ${WORK_DIR}/page.${suffix})
    execute_process(COMMAND ${CONVERT} -size 408x200 xc:white -fill black -draw "rectangle 40,40 200,120"
                            ${${suffix}_options} ${page}
                    RESULT_VARIABLE rc ERROR_VARIABLE err)
    check("convert made no ${suffix} page: ${err}" rc EQUAL 0 AND EXISTS ${page})
    run_dorvexdb("dorvexdb ingest of a ${suffix} page" ingest ${WORK_DIR}/data --remote-id ${type} ${page})
    check("dorvexdb ingest of a ${suffix} page printed \"${out}\", not a fax id" out MATCHES "^[0-9]+\n$")
    list(APPEND types ${type})
endforeach()

# One page of each, stored as its own type.
execute_process(COMMAND ${dorvexdb} dump ${WORK_DIR}/data FAXIMG OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
check("dorvexdb dump FAXIMG: exit ${rc}" rc EQUAL 0)
string(REGEX MATCHALL "\t(TIF|PNG|JPG|GIF|BMP|TGA|PCX)\t" stored "${dump}")
list(TRANSFORM stored STRIP)
check("the pages were stored as \"${stored}\", not \"${types}\"" stored STREQUAL types)

# Each plugin's package is one the Depends name (or is pulled in by one the
# programs link, which dpkg-shlibdeps put there).
execute_process(COMMAND ${DPKG_DEB} -f ${deb} Depends OUTPUT_VARIABLE fields)
depends_names("Depends: ${fields}" names)
list(REMOVE_DUPLICATES plugins)
check("no Qt plugin was loaded: the report of the loader changed?" plugins)
foreach(plugin ${plugins})
    execute_process(COMMAND ${DPKG_QUERY} -S ${plugin} OUTPUT_VARIABLE owner RESULT_VARIABLE rc
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    check("${plugin} belongs to no package" rc EQUAL 0)
    string(REGEX REPLACE "(:[a-z0-9]+)?: .*" "" owner "${owner}")
    list(FIND names ${owner} at)
    check("${plugin} comes from ${owner}, which the Depends do not name: ${names}" at GREATER -1)
    message(STATUS "${plugin}: ${owner}")
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
