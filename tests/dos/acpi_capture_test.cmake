# DOSBox-X's BIOS with ACPI tables ([dosbox] acpi = 1.0) as tovrin-capture
# sees it: PLANT.EXE /ID lays down the identity record only, DUMP.EXE writes
# the firmware region and each table where it lies, and a root folder made
# of them (dev/mem holding each dump at its address; no kernel copies) is
# captured, its [smi] handler turned off (DOSBox-X has no SMM), into the
# build folder's dosboxx_board/, where dosboxx_acpi_staging runs tovrin-vm
# on it; the tables themselves, at FFFB0000h and above where the virtual
# board has no memory, go to its tables/. The listing and the profile must
# show what DOSBox-X is known to lay down.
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

# The capture with its handler off.
set(heading "# DOSBox-X (the npm package emulators) with [dosbox] acpi = 1.0 and an identity record planted
# by PLANT.EXE /ID, captured by ctest -R dosboxx_acpi_capture. Its own tables lie at FFFB0000h and above, where the virtual board has no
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

# The profile goes where dosboxx_acpi_staging reads it, in the build
# folder: DOSBox-X's BIOS bytes are its own, and none is kept in the tree.
get_filename_component(kept ${PROFILE} DIRECTORY)
file(REMOVE_RECURSE ${kept})
file(MAKE_DIRECTORY ${kept}/tables)
file(COPY ${SCRATCH}/profile/ DESTINATION ${kept})
file(COPY ${SCRATCH}/c/DUMP.TXT DESTINATION ${kept}/tables)
foreach(table ${tables})
  file(COPY ${SCRATCH}/c/${table} DESTINATION ${kept}/tables)
endforeach()
message(STATUS "wrote ${kept}")

# What DOSBox-X is known to lay down, as DUMP.EXE lists it and as the
# capture takes it.
foreach(line "RSDP 000FC8F0 revision 0" "RSDT FFFEC000 40" "FACP FFFB00D2" "FACS FFFB0000" "DSDT FFFB0040")
  string(FIND "${listing}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "DUMP.EXE's listing has no \"${line}\":\n${listing}")
  endif()
endforeach()
file(READ ${PROFILE} profile)
foreach(setting "rsdp_address = 0xFC8F0" "smi_command_port = 0x828" "handler = false" "port = 0x828")
  string(FIND "${profile}" "${setting}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the captured profile has no \"${setting}\":\n${profile}")
  endif()
endforeach()
