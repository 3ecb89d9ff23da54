# Installation as a desktop program: the executables and their language files together in one
# private folder (the program finds its language files beside its own real path), links to them
# in bin/, a desktop entry and the icon in the hicolor theme. Also the Debian package (cpack).
include(GNUInstallDirs)
set(KESTROVA_PRIVATE_DIR "lib/kestrova")

install(TARGETS kestrova kestrova-batch RUNTIME DESTINATION "${KESTROVA_PRIVATE_DIR}")
install(FILES "${CMAKE_SOURCE_DIR}/resources/en.lng" "${CMAKE_SOURCE_DIR}/resources/ru.lng"
        DESTINATION "${KESTROVA_PRIVATE_DIR}")
foreach(program kestrova kestrova-batch)
    install(CODE "
        file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
        execute_process(COMMAND \"${CMAKE_COMMAND}\" -E create_symlink
            \"../${KESTROVA_PRIVATE_DIR}/${program}\"
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")")
endforeach()

install(FILES "${CMAKE_SOURCE_DIR}/resources/kestrova.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${CMAKE_SOURCE_DIR}/resources/icon.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps" RENAME kestrova.svg)
foreach(size 16 24 32 48 64 128 256)
    install(FILES "${CMAKE_SOURCE_DIR}/resources/icons/kestrova-${size}.png"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
            RENAME kestrova.png)
endforeach()

# What a distribution asks of a package besides the programs: the licence, a changelog, manual
# pages, shell completion and the software-centre metadata. The version comes from project().
set(KESTROVA_GENERATED "${CMAKE_BINARY_DIR}/generated")
file(MAKE_DIRECTORY "${KESTROVA_GENERATED}")
configure_file("${CMAKE_SOURCE_DIR}/cmake/debian/changelog.in" "${KESTROVA_GENERATED}/changelog" @ONLY)
configure_file("${CMAKE_SOURCE_DIR}/resources/man/kestrova.1.in" "${KESTROVA_GENERATED}/kestrova.1" @ONLY)
configure_file("${CMAKE_SOURCE_DIR}/resources/org.kestrova.Kestrova.metainfo.xml.in"
               "${KESTROVA_GENERATED}/org.kestrova.Kestrova.metainfo.xml" @ONLY)

# kestrova-batch's page is made from its own --help and --version, so the two cannot drift. A
# build without help2man goes on without that page; a package cannot.
find_program(KESTROVA_HELP2MAN help2man)
set(KESTROVA_PAGES kestrova.1)
if(KESTROVA_HELP2MAN)
    add_custom_command(
        OUTPUT "${KESTROVA_GENERATED}/kestrova-batch.1"
        COMMAND "${KESTROVA_HELP2MAN}" --no-info --section=1
                "--name=resize and re-encode JPEG files from the command line"
                "--include=${CMAKE_SOURCE_DIR}/resources/man/kestrova-batch.h2m"
                "--output=${KESTROVA_GENERATED}/kestrova-batch.1" $<TARGET_FILE:kestrova-batch>
        DEPENDS kestrova-batch "${CMAKE_SOURCE_DIR}/resources/man/kestrova-batch.h2m"
        VERBATIM)
    list(APPEND KESTROVA_PAGES kestrova-batch.1)
else()
    message(NOTICE "help2man was not found: the manual page of kestrova-batch is not made "
                   "(apt-get install help2man; a package needs it)")
    set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_SOURCE_DIR}/cmake/RequireManualPages.cmake")
endif()
# Compressed without a time stamp, so the package is the same whenever it is built.
set(KESTROVA_COMPRESSED)
foreach(file ${KESTROVA_PAGES} changelog)
    add_custom_command(
        OUTPUT "${KESTROVA_GENERATED}/${file}.gz"
        COMMAND gzip -9nkf "${KESTROVA_GENERATED}/${file}"
        DEPENDS "${KESTROVA_GENERATED}/${file}"
        VERBATIM)
    list(APPEND KESTROVA_COMPRESSED "${KESTROVA_GENERATED}/${file}.gz")
endforeach()
add_custom_target(kestrova_documents ALL DEPENDS ${KESTROVA_COMPRESSED})

set(KESTROVA_PAGE_FILES ${KESTROVA_PAGES})
list(TRANSFORM KESTROVA_PAGE_FILES PREPEND "${KESTROVA_GENERATED}/")
list(TRANSFORM KESTROVA_PAGE_FILES APPEND ".gz")
install(FILES ${KESTROVA_PAGE_FILES} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${CMAKE_SOURCE_DIR}/cmake/debian/copyright" "${KESTROVA_GENERATED}/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/kestrova")
install(FILES "${CMAKE_BINARY_DIR}/generated/kestrova-batch.bash"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions"
        RENAME kestrova-batch)
install(FILES "${KESTROVA_GENERATED}/org.kestrova.Kestrova.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

set(CPACK_PACKAGE_NAME "kestrova")
set(CPACK_PACKAGE_VENDOR "Kestrova")
set(CPACK_PACKAGE_CONTACT "Kestrova developers <developers@kestrova.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Resize and re-encode many JPEG photos in one go")
# The long description, in lines that fit a terminal (the summary is the line above).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Kestrova resizes and re-encodes a whole list of JPEG files: pick or drop
the photos, choose a new size in pixels or percent, a quality and
standard or progressive encoding, and a target folder. It comes with a
desktop program and a command-line tool, kestrova-batch.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_INSTALL_DIRECTORY "kestrova")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "graphics")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window needs a platform plugin, which Debian ships apart from the Qt libraries, and the
# toolkit's own translations for its dialogs in the program's languages.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2")
set(CPACK_GENERATOR "DEB")
include(CPack)
