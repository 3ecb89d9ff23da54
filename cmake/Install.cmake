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

set(CPACK_PACKAGE_NAME "kestrova")
set(CPACK_PACKAGE_VENDOR "Kestrova")
set(CPACK_PACKAGE_CONTACT "Kestrova developers <developers@kestrova.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Resize and re-encode many JPEG photos in one go")
set(CPACK_PACKAGE_DESCRIPTION
    "Kestrova resizes and re-encodes a whole list of JPEG files: pick or drop the photos, choose a new size in pixels or percent, a quality and standard or progressive encoding, and a target folder. It comes with a desktop program and a command-line tool, kestrova-batch.")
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
