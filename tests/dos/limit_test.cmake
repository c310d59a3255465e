# What each emulator does with a word store at offset FFFFh, the second byte
# past the segment's 64 KB limit (LIMIT.EXE): DOSBox-X, whose segment limits
# are on in every run, faults as a 386 does; DOSBox writes the byte past the
# segment's end without a fault. A DOS program's string operation that runs
# past its segment is caught under DOSBox-X only.
include(${CMAKE_CURRENT_LIST_DIR}/dosbox.cmake)

dosbox_scratch(${SCRATCH})
file(COPY ${LIMIT} DESTINATION ${SCRATCH}/c)
dosbox_run(${SCRATCH} 60 "LIMIT.EXE >LIMIT.TXT")
expect_exit_code(${SCRATCH} 1 0)
if(EMULATOR STREQUAL "dosbox-x")
  expect_file(${SCRATCH}/c/LIMIT.TXT "limit fault\r\n")
else()
  expect_file(${SCRATCH}/c/LIMIT.TXT "no fault, past FFFFh\r\n")
endif()
