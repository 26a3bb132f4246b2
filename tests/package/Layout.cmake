# The files an installation holds, relative to its prefix. The help pages are
# every page of the source tree.
file(GLOB help_pages RELATIVE ${SOURCE_DIR}/src/resources/help ${SOURCE_DIR}/src/resources/help/*.html)
set(expected_files
    bin/dorvex
    bin/dorvexdb
    bin/dxprt32
    share/applications/dorvex.desktop
    share/icons/hicolor/scalable/apps/dorvex.svg
    share/man/man1/dorvexdb.1.gz
    share/man/man1/dxprt32.1.gz
    lib/systemd/system/dorvexdb-intake@.service
    share/doc/dorvex/examples/intake.conf.example)
if(NOT help_pages)
    message(FATAL_ERROR "no help pages in ${SOURCE_DIR}/src/resources/help")
endif()
foreach(page ${help_pages})
    list(APPEND expected_files share/dorvex/help/${page})
endforeach()
# The programs are the first three.
set(expected_programs dorvex dorvexdb dxprt32)

# Fails the test with what went wrong unless the condition (the arguments
# after the message, as if() takes them) holds.
macro(check message_text)
    if(${ARGN})
    else()
        message(FATAL_ERROR "${message_text}")
    endif()
endmacro()
