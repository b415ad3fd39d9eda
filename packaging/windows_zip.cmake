# The Windows program as a download: swfdl-<version>-win32.zip or -win64.zip holding the
# static program and a readme. Notepad on older Windows takes a file without a byte-order
# mark for the ANSI code page, so the readme is UTF-8 with one, and with CRLF line ends.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(windows_architecture win64)
    set(readme_bits 64)
else()
    set(windows_architecture win32)
    set(readme_bits 32)
endif()

set(readme ${CMAKE_CURRENT_BINARY_DIR}/readme.txt)
configure_file(readme-windows.txt.in ${readme} @ONLY NEWLINE_STYLE CRLF)

install(TARGETS swfdl RUNTIME DESTINATION .)
install(FILES ${readme} DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME swfdl-${PROJECT_VERSION}-${windows_architecture})
