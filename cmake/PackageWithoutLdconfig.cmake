# Run by CPack once the .deb is made (CPACK_POST_BUILD_SCRIPTS). CPack's DEB generator gives a
# package postinst and postrm scripts that call ldconfig as soon as it holds a shared object
# anywhere below /usr/lib, and ORLANT.clap in /usr/lib/clap is one, though no linker looks there.
# The package puts no library where the linker looks, so it needs neither those calls nor
# ldconfig's trigger: the two scripts come out, and the package is built again from the rest.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    set(tree "${deb}.tree")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND dpkg-deb --raw-extract "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)

    foreach(script postinst postrm)
        set(path "${tree}/DEBIAN/${script}")
        if(NOT EXISTS "${path}")
            continue()
        endif()
        # Whatever is more than the shell's frame around the ldconfig call was meant to stay.
        file(STRINGS "${path}" lines)
        list(FILTER lines EXCLUDE REGEX "^(#!/bin/sh|set -e|if \\[ \"\\$1\" = \"[a-z]+\" \\]; then|[ \t]*ldconfig|fi|[ \t]*)$")
        if(lines)
            message(FATAL_ERROR "the package's ${script} does more than call ldconfig: ${lines}")
        endif()
        file(REMOVE "${path}")
    endforeach()

    execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --build "${tree}" "${deb}" COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${tree}")
endforeach()
