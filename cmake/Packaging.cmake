# The Debian package (scripts/package): the programs and plugins as the install rules place them
# under /usr, plus a desktop entry, icons, manual pages, the copyright file and the changelog,
# packed by CPack's DEB generator. Included last, so its install steps run after the others.
option(ORLANT_PACKAGE "Configure the Debian package (cpack -G DEB)" OFF)

if(NOT ORLANT_PACKAGE)
    return()
endif()

if(NOT ORLANT_INSTALL_MODE STREQUAL "PREFIX")
    message(FATAL_ERROR "ORLANT_PACKAGE needs -DORLANT_INSTALL_MODE=PREFIX")
endif()

if(NOT ORLANT_WITH_TOOLS)
    message(FATAL_ERROR "ORLANT_PACKAGE needs orlant-render (ORLANT_WITH_TOOLS)")
endif()

set(package_source "${PROJECT_SOURCE_DIR}/packaging")
set(package_staged "${PROJECT_BINARY_DIR}/packaging")
get_target_property(package_id orlant_core JUCE_BUNDLE_ID)
file(MAKE_DIRECTORY "${package_staged}")

# Icon sizes, manual pages and changelog are made at configure time; editing a source file
# configures again.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(GZIP gzip REQUIRED)
set(package_icon_sizes 16 22 24 32 48 64 128 256)

foreach(size IN LISTS package_icon_sizes)
    execute_process(COMMAND "${RSVG_CONVERT}" -w ${size} -h ${size} -o "${package_staged}/icon-${size}.png" "${package_source}/orlant.svg"
                    COMMAND_ERROR_IS_FATAL ANY)
    install(FILES "${package_staged}/icon-${size}.png" DESTINATION "share/icons/hicolor/${size}x${size}/apps" RENAME "${package_id}.png")
endforeach()

install(FILES "${package_source}/orlant.svg" DESTINATION share/icons/hicolor/scalable/apps RENAME "${package_id}.svg")
install(FILES "${package_source}/${package_id}.desktop" DESTINATION share/applications)

# Debian wants these compressed at the highest level and without a time stamp.
function(orlant_package_gzip file destination)
    execute_process(COMMAND "${GZIP}" -9n INPUT_FILE "${package_source}/${file}" OUTPUT_FILE "${package_staged}/${file}.gz"
                    COMMAND_ERROR_IS_FATAL ANY)
    install(FILES "${package_staged}/${file}.gz" DESTINATION "${destination}")
endfunction()

orlant_package_gzip(ORLANT.1 share/man/man1)
orlant_package_gzip(orlant-render.1 share/man/man1)
orlant_package_gzip(changelog share/doc/orlant)
install(FILES "${package_source}/copyright" DESTINATION share/doc/orlant)

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${package_source}/orlant.svg" "${package_source}/ORLANT.1" "${package_source}/orlant-render.1" "${package_source}/changelog")

# The formats are copied as whole files and folders, which CPack's own stripping does not reach:
# strip them as Debian does (debug symbols and the notes only a debugger reads). Hosts load the
# plugins with dlopen, which needs no execute bit.
install(CODE "
    set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    file(GLOB_RECURSE plugins \"\${root}/lib/lv2/ORLANT.lv2/*.so\" \"\${root}/lib/vst3/ORLANT.vst3/*.so\" \"\${root}/lib/clap/*.clap\")
    foreach(binary \"\${root}/bin/ORLANT\" \"\${root}/bin/orlant-render\" \${plugins})
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note --strip-unneeded \"\${binary}\"
                        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
    file(CHMOD \${plugins} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
")

# Symbols resolved at load time, so the relocation table can be read-only from the start. The
# compile flags stay those of the tested build: the package ships the objects the tests ran.
foreach(target orlant_core_Standalone orlant_core_VST3 orlant_core_LV2 orlant-render)
    target_link_options(${target} PRIVATE LINKER:-z,now)
endforeach()

if(TARGET orlant_clap)
    target_link_options(orlant_clap PRIVATE LINKER:-z,now)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orlant)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Zelk Audio")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "saturation and distortion effect (CLAP, LV2, VST3 and application)")
set(CPACK_PACKAGE_DESCRIPTION
    "ORLANT saturates mono and stereo signals in five characters (soft, hard,
warm, tube and bloom), shaped at four times the sample rate, with input
filters, a tone shelf, glue compression, dry/wet mix, stereo width and an
output trim.

This package holds the CLAP, LV2 and VST3 plugins, a desktop application
that runs the effect on a sound card's input through JACK or ALSA, and
orlant-render, which runs audio files (WAV, AIFF, CAF, FLAC, Ogg Vorbis, Opus,
MP3) through the effect, many at once.")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Zelk Audio <packages@zelk-audio.example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://zelk-audio.example.org")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

# Linked libraries come from dpkg-shlibdeps. JUCE opens the rest with dlopen, so no link shows
# them (`strings` on the binaries does): the X11 libraries every window needs, JACK for the
# application's JACK devices (ALSA works without it), and the screen-saver extension, which
# JUCE opens only for programs that hold off the screen saver. JUCE finds fonts through
# fontconfig's fonts.conf and draws every text with them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, fontconfig-config, fonts-dejavu-core | fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack-0.125, libxss1")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "pipewire-jack | jackd2")

# No maintainer scripts: nothing of the package sits where the linker looks.
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/PackageWithoutLdconfig.cmake")

include(CPack)
