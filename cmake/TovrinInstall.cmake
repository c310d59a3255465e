# Installing and packaging: the host tools in bin/, TOVRIN.EXE, the boot
# disk's sheet TOVRIN.TXT and the board profiles in share/tovrin/, one man
# page per tool in share/man/man1/, the README and the copyright file
# (cmake/copyright, the machine-readable form Debian reads) in
# share/doc/tovrin/; `cpack -G DEB` makes the package `tovrin`.

include(GNUInstallDirs)
# The package's prefix, which the man pages' FILES sections name.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
find_package(Python3 COMPONENTS Interpreter)
find_program(HELP2MAN help2man)
find_program(GO_MD2MAN go-md2man)
if(Python3_Interpreter_FOUND AND HELP2MAN AND GO_MD2MAN)
  set(TOVRIN_MAN_PAGES ON)
else()
  set(TOVRIN_MAN_PAGES OFF)
  message(WARNING "help2man, go-md2man or python3 is missing (scripts/setup.sh installs them): no man pages")
endif()

# A host tool: installed, with its man page made from its --help and its
# README section ("<!-- man: NAME -->"), and a FILES section with the paths
# below under the package's prefix. Each tool's CMakeLists calls it once.
function(tovrin_tool tool summary)
  install(TARGETS ${tool} RUNTIME DESTINATION bin)
  set_property(GLOBAL APPEND PROPERTY TOVRIN_TOOLS ${tool})
  if(NOT TOVRIN_MAN_PAGES)
    return()
  endif()
  set(page ${PROJECT_BINARY_DIR}/man/${tool}.1.gz)
  set(dos_program)
  if(TOVRIN_DOS)
    set(dos_program --dos-program)
  endif()
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/man_page.py --tool $<TARGET_FILE:${tool}>
            --name ${tool} --summary ${summary} --source ${PROJECT_SOURCE_DIR} --output ${page}
            --prefix ${CPACK_PACKAGING_INSTALL_PREFIX} --libdir ${CMAKE_INSTALL_LIBDIR} ${dos_program}
    DEPENDS ${tool} ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/cmake/man_page.py
            ${tovrin_board_profiles}
    COMMENT "Man page of ${tool}"
    VERBATIM)
  add_custom_target(${tool}_man ALL DEPENDS ${page})
  install(FILES ${page} DESTINATION share/man/man1)
endfunction()

# The boot disk's text sheet: docs/boot-sheet.txt with CRLF line ends, as
# TOVRIN.TXT beside TOVRIN.EXE; tovrin-pack --sheet writes the same bytes
# (boot_sheet.h in TOVRIN_SHEET_INCLUDE).
set(TOVRIN_SHEET_NAME TOVRIN.TXT)
set(TOVRIN_SHEET ${PROJECT_BINARY_DIR}/${TOVRIN_SHEET_NAME})
set(TOVRIN_SHEET_INCLUDE ${PROJECT_BINARY_DIR}/generated)
add_custom_command(OUTPUT ${TOVRIN_SHEET} ${TOVRIN_SHEET_INCLUDE}/boot_sheet.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TOVRIN_SHEET_INCLUDE}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/docs/boot-sheet.txt -DSHEET=${TOVRIN_SHEET}
          -DHEADER=${TOVRIN_SHEET_INCLUDE}/boot_sheet.h -DNAME=${TOVRIN_SHEET_NAME}
          -P ${PROJECT_SOURCE_DIR}/cmake/boot_sheet.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/boot-sheet.txt ${PROJECT_SOURCE_DIR}/cmake/boot_sheet.cmake
  COMMENT "The boot disk's sheet ${TOVRIN_SHEET_NAME}"
  VERBATIM)
add_custom_target(tovrin_sheet ALL DEPENDS ${TOVRIN_SHEET} ${TOVRIN_SHEET_INCLUDE}/boot_sheet.h)
install(FILES ${TOVRIN_SHEET} DESTINATION share/tovrin)

file(GLOB tovrin_board_profiles ${PROJECT_SOURCE_DIR}/boards/*.toml)
install(FILES ${tovrin_board_profiles} DESTINATION share/tovrin)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/cmake/copyright DESTINATION share/doc/tovrin)
if(TOVRIN_DOS)
  install(FILES ${PROJECT_BINARY_DIR}/TOVRIN.EXE DESTINATION share/tovrin)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tovrin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tovrin developers <tovrin@localhost>")
set(CPACK_PACKAGE_VENDOR "The Tovrin developers")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "prepares motherboard firmware updates; dry runs on a virtual board")
set(CPACK_PACKAGE_DESCRIPTION "The DOS utility TOVRIN.EXE, which stages a flash image and stores \
the firmware's flash request, with the host tools that pack it with an image (tovrin-pack), make \
sample images (tovrin-mkimage), inspect packed files, DOSROM and NVRAM files (tovrin-inspect) and \
run it on a virtual PC board (tovrin-vm), on a board profile captured from a machine (tovrin-capture).")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The package's dependencies come from the libraries the installed files
# link (dpkg-shlibdeps): libssl3 for tovrin-inspect's SHA-256, Unicorn for
# the --cpu module, and the C++ runtime.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
