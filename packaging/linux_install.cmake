# The command-line tool's install tree and its Debian package.
include(GNUInstallDirs)

# The man page comes from the tool's own --help and --version, so it cannot drift from the
# options. Debian ships man pages compressed, without a time stamp in the gzip header.
find_program(SWFDL_HELP2MAN help2man)
set(man_page ${CMAKE_CURRENT_BINARY_DIR}/swfdl.1)
if(SWFDL_HELP2MAN)
    set(make_man_page ${SWFDL_HELP2MAN} --no-info --section=1
        "--name=download the video behind a share link"
        --output=${man_page} $<TARGET_FILE:swfdl>)
else()
    set(make_man_page ${CMAKE_COMMAND} -E echo
        "help2man is missing: run scripts/install-deps.sh package" COMMAND ${CMAKE_COMMAND} -E false)
endif()
add_custom_command(
    OUTPUT ${man_page}.gz
    COMMAND ${make_man_page}
    COMMAND gzip -9nf ${man_page}
    DEPENDS swfdl
    COMMENT "Writing the man page with help2man"
    VERBATIM)
add_custom_target(swfdl_man_page ALL DEPENDS ${man_page}.gz)

install(TARGETS swfdl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${man_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES swfdl.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME swfdl)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
# swfdl_<version>_<architecture>.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are what the binary links against, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
