# The package's file list holds the layout under /usr, and its control
# fields name a real maintainer, the version of debian/changelog, and the
# Debian packages the programs need, those Qt loads at run time among them.
include(${CMAKE_CURRENT_LIST_DIR}/Layout.cmake)
find_package_file()

execute_process(COMMAND ${DPKG_DEB} -c ${deb} RESULT_VARIABLE rc OUTPUT_VARIABLE listing ERROR_VARIABLE err)
check("dpkg-deb -c: ${err}" rc EQUAL 0)
foreach(f ${expected_files})
    string(FIND "${listing}" " ./usr/${f}\n" at)
    check("the package lacks /usr/${f}:\n${listing}" at GREATER -1)
endforeach()
foreach(p ${expected_programs})
    string(REGEX MATCH "-rwxr-xr-x [^\n]* \\./usr/bin/${p}\n" m "${listing}")
    check("/usr/bin/${p} is not an executable in the package" m)
endforeach()

execute_process(COMMAND ${DPKG_DEB} -f ${deb} Package Version Maintainer Depends Description
                RESULT_VARIABLE rc OUTPUT_VARIABLE fields)
check("dpkg-deb -f: exit ${rc}" rc EQUAL 0)
string(FIND "${fields}" "Package: dorvex\n" at)
check("the package is not named dorvex: ${fields}" at EQUAL 0)
string(REGEX MATCH "\nMaintainer: ([^\n]*)" m "${fields}")
set(maintainer "${CMAKE_MATCH_1}")
string(REGEX MATCH "^[^<]+ <[^@ ]+@[^@ ]+[.][a-z]+>$" address "${maintainer}")
string(REGEX MATCH "root|localhost" placeholder "${maintainer}")
check("the maintainer is no one's address: ${maintainer}" address AND NOT placeholder)
# Every line of the description within 80 columns.
string(REGEX MATCH "\nDescription: .*" description "${fields}")
string(REPLACE "\n" ";" description_lines "${description}")
foreach(line IN LISTS description_lines)
    string(LENGTH "${line}" width)
    check("a description line is ${width} columns wide: ${line}" width LESS_EQUAL 80)
endforeach()

# The version is debian/changelog's latest.
string(REGEX MATCH "\nVersion: ([^\n]*)" m "${fields}")
set(version ${CMAKE_MATCH_1})
file(READ ${SOURCE_DIR}/packaging/debian/changelog changelog)
string(REGEX MATCH "^dorvex [(]([^)]*)[)]" m "${changelog}")
set(latest "${CMAKE_MATCH_1}")
check("debian/changelog's latest entry is version \"${latest}\", the package ${version}" latest STREQUAL version)

depends_names("${fields}" names)
# Debian 12's packages of the libraries the programs link; of the SQL
# drivers and the image readers (TGA) Qt loads by name; of the PAM stack
# the web inbox's service includes; and of the programs the postinst runs.
foreach(package libqt6core6 libqt6gui6 libqt6widgets6 libqt6sql6 libqt6sql6-sqlite libqt6sql6-psql
                libqt6multimedia6 libqt6printsupport6 libqt6svg6 libtiff6 libc6 libstdc++6
                libqt6httpserver6 libqt6network6 libpam0g libpam-runtime
                libcurl4 libgmime-3.0-0
                qt6-image-formats-plugins
                "systemd | systemd-standalone-sysusers | systemd-sysusers"
                "systemd | systemd-standalone-tmpfiles | systemd-tmpfiles")
    list(FIND names "${package}" at)
    check("Depends lacks ${package}: ${names}" at GREATER -1)
endforeach()
# Development packages are for building, never for running.
foreach(name ${names})
    check("Depends names a development package: ${name}" NOT name MATCHES "-dev$")
endforeach()
message(STATUS "Depends: ${names}")
