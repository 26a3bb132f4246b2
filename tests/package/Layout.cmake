cmake_policy(VERSION 3.25)
# The files an installation holds, relative to its prefix. The help pages are
# every page of the source tree.
file(GLOB help_pages RELATIVE ${SOURCE_DIR}/src/resources/help ${SOURCE_DIR}/src/resources/help/*.html)
set(expected_files
    bin/dorvex
    bin/dorvexdb
    bin/dxprt32
    share/applications/dorvex.desktop
    share/icons/hicolor/scalable/apps/dorvex.svg
    share/man/man1/dorvex.1.gz
    share/man/man1/dorvexdb.1.gz
    share/man/man1/dxprt32.1.gz
    lib/systemd/system/dorvexdb-intake@.service
    lib/systemd/system/dorvexdb-web@.service
    lib/systemd/system/dorvexdb-jobs@.service
    lib/pam.d/dorvex-web
    lib/sysusers.d/dorvex.conf
    lib/tmpfiles.d/dorvex.conf
    share/doc/dorvex/examples/intake.conf.example
    share/doc/dorvex/examples/web.conf.example
    share/doc/dorvex/examples/jobs.conf.example
    share/doc/dorvex/changelog.Debian.gz
    share/doc/dorvex/copyright
    share/lintian/overrides/dorvex)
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

# The package BuildPackage.cmake made, in `deb`; the test is skipped (77)
# when there is none because the machine cannot make one.
macro(find_package_file)
    find_program(DPKG_DEB dpkg-deb)
    file(GLOB deb ${DEB_DIR}/*.deb)
    if(NOT DPKG_DEB OR NOT deb)
        if(DPKG_DEB AND EXISTS ${DEB_DIR})
            message(FATAL_ERROR "no package in ${DEB_DIR}")
        endif()
        message(STATUS "no package was built (dpkg-dev missing)")
        cmake_language(EXIT 77)
    endif()
endmacro()

# The package names of a Depends field, without versions; alternatives
# ("a | b") stay one entry each, as written.
function(depends_names fields out)
    string(REGEX MATCH "Depends: ([^\n]*)" m "${fields}")
    string(REGEX REPLACE " *\\([^)]*\\)" "" names "${CMAKE_MATCH_1}")
    string(REPLACE ", " ";" names "${names}")
    set(${out} "${names}" PARENT_SCOPE)
endfunction()
