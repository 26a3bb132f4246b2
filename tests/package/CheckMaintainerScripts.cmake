# dpkg installs the package into a root of its own (--root, the maintainer
# scripts run outside a chroot with DPKG_ROOT set), twice, as an install and
# a reinstall. Its postinst makes the system user and group dorvex there, or
# keeps the ones a site made before, and the data directory and the spool of
# the example settings with the group dorvex and mode 2770. The machine's
# own users are left as they are.
include(${CMAKE_CURRENT_LIST_DIR}/Layout.cmake)
find_package_file()

find_program(DPKG dpkg)
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT DPKG OR NOT uid STREQUAL "0")
    message(STATUS "dpkg --root installs as root only: the maintainer scripts are not run")
    cmake_language(EXIT 77)
endif()

# The line of NAME in a passwd or group file, and how many there are.
function(entry file name out count)
    check("the postinst made no ${file}" EXISTS ${file})
    file(STRINGS ${file} lines REGEX "^${name}:")
    list(LENGTH lines n)
    set(first "")
    if(n GREATER 0)
        list(GET lines 0 first)
    endif()
    set(${out} "${first}" PARENT_SCOPE)
    set(${count} ${n} PARENT_SCOPE)
endfunction()

execute_process(COMMAND getent passwd dorvex OUTPUT_VARIABLE host_before)

# "fresh": a root without the user; "existing": the user and group a site
# made by hand before the package (another id, another home).
foreach(case fresh existing)
    set(root ${WORK_DIR}/${case})
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root}/etc ${root}/var/lib/dpkg/info ${root}/var/lib/dpkg/updates
         ${root}/var/lib/dpkg/triggers)
    file(TOUCH ${root}/var/lib/dpkg/status)
    if(case STREQUAL "existing")
        file(WRITE ${root}/etc/passwd "root:x:0:0:root:/root:/bin/sh\ndorvex:x:123:456::/var/lib/dorvex:/usr/sbin/nologin\n")
        file(WRITE ${root}/etc/group "root:x:0:\ndorvex:x:456:\n")
    endif()
    foreach(round install reinstall)
        # The libraries it needs are the machine's, not the root's.
        execute_process(COMMAND ${DPKG} --root=${root} --force-script-chrootless --force-depends
                                --log=${WORK_DIR}/dpkg.log -i ${deb}
                        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
        check("${case}, ${round}: dpkg -i exit ${rc}: ${out}${err}" rc EQUAL 0)
        if(round STREQUAL "reinstall")
            string(FIND "${out}${err}" "Creating" at)
            check("${case}, reinstall: the postinst made a user or group again: ${out}${err}" at EQUAL -1)
        endif()

        entry(${root}/etc/passwd dorvex user users)
        entry(${root}/etc/group dorvex group groups)
        check("${case}, ${round}: ${users} passwd entries for dorvex" users EQUAL 1)
        check("${case}, ${round}: ${groups} group entries for dorvex" groups EQUAL 1)
        string(REPLACE ":" ";" user_fields "${user}")
        list(GET user_fields 2 user_id)
        list(GET user_fields 3 user_gid)
        string(REPLACE ":" ";" group_fields "${group}")
        list(GET group_fields 2 group_id)
        check("${case}, ${round}: dorvex's own group is ${user_gid}, the group dorvex ${group_id}"
              user_gid EQUAL group_id)
        if(case STREQUAL "fresh")
            check("${case}: dorvex is no system user: ${user}" user_id GREATER 0 AND user_id LESS 1000)
            string(REGEX MATCH ":/usr/sbin/nologin$" no_login "${user}")
            check("${case}: dorvex can log in: ${user}" no_login)
        else()
            check("${case}: the site's dorvex was changed: ${user}"
                  user STREQUAL "dorvex:x:123:456::/var/lib/dorvex:/usr/sbin/nologin")
        endif()

        # The example settings' directories, the group's, nothing for others.
        file(STRINGS ${SOURCE_DIR}/tools/systemd/intake.conf.example settings REGEX "^(DATA_PATH|SPOOL_DIR)=")
        list(LENGTH settings n)
        check("the example settings name ${n} directories" n EQUAL 2)
        foreach(setting ${settings})
            string(REGEX REPLACE "^[A-Z_]+=" "" dir "${setting}")
            execute_process(COMMAND stat -c "%a %u %g %F" ${root}${dir} OUTPUT_VARIABLE st
                            OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
            check("${case}, ${round}: ${dir} was not made (${rc})" rc EQUAL 0)
            check("${case}, ${round}: ${dir} is \"${st}\", not mode 2770 of ${user_id}:${group_id}"
                  st STREQUAL "2770 ${user_id} ${group_id} directory")
        endforeach()
    endforeach()
    message(STATUS "${case}: ${user}; ${group}")
endforeach()

execute_process(COMMAND getent passwd dorvex OUTPUT_VARIABLE host_after)
check("the machine's own dorvex changed: \"${host_before}\" -> \"${host_after}\"" host_before STREQUAL host_after)
file(REMOVE_RECURSE ${WORK_DIR})
