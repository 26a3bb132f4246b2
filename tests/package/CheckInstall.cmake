# `cmake --install` into a fresh prefix gives the expected layout, and the
# installed programs run from there.
include(${CMAKE_CURRENT_LIST_DIR}/Layout.cmake)

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
check("cmake --install failed (${rc}): ${err}" rc EQUAL 0)

foreach(f ${expected_files})
    check("the installation lacks ${f}" EXISTS ${prefix}/${f})
endforeach()
foreach(p ${expected_programs})
    execute_process(COMMAND test -x ${prefix}/bin/${p} RESULT_VARIABLE rc)
    check("bin/${p} is not executable" rc EQUAL 0)
endforeach()
# Nothing lands in the prefix that the layout does not name, bar the README.
file(GLOB_RECURSE installed RELATIVE ${prefix} ${prefix}/*)
list(REMOVE_ITEM installed ${expected_files} share/doc/dorvex/README.md)
check("unexpected files installed: ${installed}" NOT installed)

# The installed tool runs on its own: the help, then a database of its own
# made with the system's SQL driver.
execute_process(COMMAND ${prefix}/bin/dorvexdb --help RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
check("installed dorvexdb --help: exit ${rc}: ${err}" rc EQUAL 0)
string(FIND "${out}" "Usage: dorvexdb COMMAND DATA_PATH" at)
check("installed dorvexdb --help printed: ${out}" at EQUAL 0)
file(MAKE_DIRECTORY ${WORK_DIR}/data)
execute_process(COMMAND ${prefix}/bin/dorvexdb init ${WORK_DIR}/data RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
check("installed dorvexdb init: exit ${rc}: ${out}${err}" rc EQUAL 0)
execute_process(COMMAND ${prefix}/bin/dxprt32 --help RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
check("installed dxprt32 --help: exit ${rc}: ${err}" rc EQUAL 0)
string(FIND "${out}" "Usage: dxprt32 FAXNAME" at)
check("installed dxprt32 --help printed: ${out}" at EQUAL 0)

# The man pages format without a warning.
find_program(MAN man)
if(MAN)
    foreach(page dorvex dorvexdb dxprt32)
        execute_process(COMMAND ${MAN} --warnings -l ${prefix}/share/man/man1/${page}.1.gz
                        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
        check("man -l ${page}.1.gz: exit ${rc}: ${err}" rc EQUAL 0)
        check("man -l ${page}.1.gz warns: ${err}" NOT err)
        string(FIND "${out}" "NAME" at)
        check("man -l ${page}.1.gz shows no NAME section" at GREATER -1)
    endforeach()
else()
    message(STATUS "man not installed: the man pages are not formatted")
endif()

find_program(VALIDATE desktop-file-validate)
if(VALIDATE)
    execute_process(COMMAND ${VALIDATE} ${prefix}/share/applications/dorvex.desktop RESULT_VARIABLE rc
                    OUTPUT_VARIABLE out ERROR_VARIABLE err)
    check("desktop-file-validate: exit ${rc}: ${out}${err}" rc EQUAL 0)
    check("desktop-file-validate: ${out}${err}" NOT out AND NOT err)
else()
    message(STATUS "desktop-file-validate not installed: the .desktop file is not validated")
endif()
# The desktop entry names the installed program and icon.
file(READ ${prefix}/share/applications/dorvex.desktop entry)
string(REGEX MATCH "\nExec=([^ \n]+)" m "${entry}")
check("the desktop entry starts \"${CMAKE_MATCH_1}\", not an installed program" m AND EXISTS ${prefix}/bin/${CMAKE_MATCH_1})
string(REGEX MATCH "\nIcon=([^\n]+)" m "${entry}")
check("the desktop entry's icon \"${CMAKE_MATCH_1}\" is not installed"
      m AND EXISTS ${prefix}/share/icons/hicolor/scalable/apps/${CMAKE_MATCH_1}.svg)
# The unit starts the program where the package puts it.
file(READ ${prefix}/lib/systemd/system/dorvexdb-intake@.service unit)
string(FIND "${unit}" "ExecStart=/usr/bin/dorvexdb intake" at)
check("the intake unit does not start /usr/bin/dorvexdb intake" at GREATER -1)
file(READ ${prefix}/lib/systemd/system/dorvexdb-web@.service unit)
string(FIND "${unit}" "ExecStart=/usr/bin/dorvexdb web" at)
check("the web unit does not start /usr/bin/dorvexdb web" at GREATER -1)
file(READ ${prefix}/lib/systemd/system/dorvexdb-jobs@.service unit)
string(FIND "${unit}" "ExecStart=/usr/bin/dorvexdb jobs" at)
check("the e-mail jobs' unit does not start /usr/bin/dorvexdb jobs" at GREATER -1)
# Each service's unit confines it: systemd's own rating of its exposure
# stays below 4.0 ("OK" is below 5).
find_program(SYSTEMD_ANALYZE systemd-analyze)
if(SYSTEMD_ANALYZE)
    foreach(u dorvexdb-intake@.service dorvexdb-jobs@.service dorvexdb-web@.service)
        execute_process(COMMAND ${SYSTEMD_ANALYZE} security --offline=yes --threshold=39
                                ${prefix}/lib/systemd/system/${u}
                        RESULT_VARIABLE rc OUTPUT_VARIABLE rating ERROR_VARIABLE rating)
        string(REGEX MATCH "Overall exposure level[^\n]*" line "${rating}")
        check("${u} is rated above 3.9: ${line}" rc EQUAL 0)
        message(STATUS "${u}: ${line}")
    endforeach()
else()
    message(STATUS "systemd-analyze not installed: the units' confinement is not rated")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
