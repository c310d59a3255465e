# DOSBox-X's BIOS with ACPI tables ([dosbox] acpi = 1.0) as tovrin-capture
# sees it: PLANT.EXE /ID lays down the identity record only, DUMP.EXE writes
# the firmware region and each table where it lies, and a root folder made
# of them (dev/mem holding each dump at its address; no kernel copies) is
# captured. The result must be the profile kept in dosboxx_board/, save its
# comments and its [smi] handler (off: DOSBox-X has no SMM), with its dumps
# byte for byte; the tables themselves, at FFFB0000h and above where the
# virtual board has no memory, are kept in dosboxx_board/tables/ and must
# match too. TOVRIN_DOSBOXX_RECAPTURE=1 in the environment writes the kept
# files anew instead.
include(${CMAKE_CURRENT_LIST_DIR}/dosbox.cmake)

set(DOSBOXX_ACPI 1.0)
dosbox_scratch(${SCRATCH})
file(COPY ${PLANT} ${DUMP} DESTINATION ${SCRATCH}/c)
dosbox_run(${SCRATCH} 60 "PLANT.EXE /ID >PLANT.TXT" "DUMP.EXE >DUMP.TXT")
expect_exit_code(${SCRATCH} 1 0)
expect_file(${SCRATCH}/c/PLANT.TXT "planted\r\n")
expect_exit_code(${SCRATCH} 2 0)
file(READ ${SCRATCH}/c/DUMP.TXT listing)
message(STATUS "DUMP.EXE:\n${listing}")

# dev/mem: each dump at the offset of its address (a sparse file of 4 GB).
set(root ${SCRATCH}/root)
file(MAKE_DIRECTORY ${root}/dev ${root}/sys/firmware/acpi/tables)
file(GLOB dumps RELATIVE ${SCRATCH}/c ${SCRATCH}/c/*.BIN)
set(tables "")
foreach(dump ${dumps})
  string(REGEX REPLACE "\\.BIN$" "" address "${dump}")
  math(EXPR offset "0x${address}")
  execute_process(COMMAND dd if=${SCRATCH}/c/${dump} of=${root}/dev/mem bs=64K seek=${offset}
                          oflag=seek_bytes conv=notrunc status=none
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "dd of ${dump} into ${root}/dev/mem failed")
  endif()
  if(NOT dump STREQUAL "000E0000.BIN")
    list(APPEND tables ${dump})
  endif()
endforeach()
file(MAKE_DIRECTORY ${SCRATCH}/profile)
execute_process(COMMAND ${CAPTURE} --root ../root -o dosboxx.toml WORKING_DIRECTORY ${SCRATCH}/profile
                OUTPUT_VARIABLE said ERROR_VARIABLE error RESULT_VARIABLE result)
message(STATUS "tovrin-capture:\n${said}${error}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "tovrin-capture failed (${result})")
endif()

# The capture with its handler off, as kept.
set(heading "# DOSBox-X (the npm package emulators) with [dosbox] acpi = 1.0 and an identity record planted
# by PLANT.EXE /ID, captured by ctest -R dosboxx_acpi_capture (TOVRIN_DOSBOXX_RECAPTURE=1
# writes it anew). Its own tables lie at FFFB0000h and above, where the virtual board has no
# memory: they are kept in tables/, and the board's tables stand in at DOSBox-X's RSDP address
# with its SMI command port. Nothing answers there: DOSBox-X has no SMM.
")
file(READ ${SCRATCH}/profile/dosboxx.toml captured)
set(smi_on "[smi]   # the virtual board's handler\nhandler = true\n")
set(smi_off "[smi]   # nothing answers at the port: DOSBox-X has no SMM\nhandler = false\n")
string(REPLACE "${smi_on}" "${smi_off}" silenced "${captured}")
if(silenced STREQUAL captured)
  message(FATAL_ERROR "the capture has no [smi] handler to turn off:\n${captured}")
endif()
# and without its note that the board's handler answers
string(REGEX REPLACE "# The firmware's own SMI handler cannot be captured:[^\n]*\n(#   [^\n]*\n)*" ""
       silenced "${silenced}")
file(WRITE ${SCRATCH}/profile/dosboxx.toml "${heading}${silenced}")

get_filename_component(kept ${PROFILE} DIRECTORY)
file(GLOB captured_dumps RELATIVE ${SCRATCH}/profile ${SCRATCH}/profile/*.bin)
if("$ENV{TOVRIN_DOSBOXX_RECAPTURE}" STREQUAL "1")
  file(REMOVE_RECURSE ${kept})
  file(MAKE_DIRECTORY ${kept}/tables)
  file(COPY ${SCRATCH}/profile/ DESTINATION ${kept})
  file(COPY ${SCRATCH}/c/DUMP.TXT DESTINATION ${kept}/tables)
  foreach(table ${tables})
    file(COPY ${SCRATCH}/c/${table} DESTINATION ${kept}/tables)
  endforeach()
  message(STATUS "wrote ${kept}")
  return()
endif()

# A profile's settings: its lines without comments and blank lines.
function(settings_of profile variable)
  file(STRINGS ${profile} lines)
  set(settings "")
  foreach(line ${lines})
    string(REGEX REPLACE "#.*$" "" line "${line}")
    string(STRIP "${line}" line)
    if(NOT line STREQUAL "")
      string(APPEND settings "${line}\n")
    endif()
  endforeach()
  set(${variable} "${settings}" PARENT_SCOPE)
endfunction()

# After a change of the npm package, TOVRIN_DOSBOXX_RECAPTURE=1 writes the
# kept files anew; say so with each difference.
set(anew "(TOVRIN_DOSBOXX_RECAPTURE=1 ctest -R dosboxx_acpi_capture writes the kept files anew)")
settings_of(${SCRATCH}/profile/dosboxx.toml fresh)
settings_of(${PROFILE} expected)
if(NOT fresh STREQUAL expected)
  message(FATAL_ERROR "the capture's settings differ from ${PROFILE} ${anew}:\n${fresh}\nkept:\n${expected}")
endif()
file(GLOB kept_dumps RELATIVE ${kept} ${kept}/*.bin)
if(NOT captured_dumps STREQUAL kept_dumps)
  message(FATAL_ERROR "the capture wrote [${captured_dumps}], ${kept} holds [${kept_dumps}] ${anew}")
endif()
message(STATUS "comparing the dumps and tables byte for byte ${anew}")
foreach(dump ${captured_dumps})
  expect_same_file(${SCRATCH}/profile/${dump} ${kept}/${dump})
endforeach()
file(GLOB kept_tables RELATIVE ${kept}/tables ${kept}/tables/*.BIN)
if(NOT tables STREQUAL kept_tables)
  message(FATAL_ERROR "DUMP.EXE wrote tables [${tables}], ${kept}/tables holds [${kept_tables}] ${anew}")
endif()
foreach(table ${tables})
  expect_same_file(${SCRATCH}/c/${table} ${kept}/tables/${table})
endforeach()
expect_same_file(${SCRATCH}/c/DUMP.TXT ${kept}/tables/DUMP.TXT)
