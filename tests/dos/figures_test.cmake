# TOVSTAT.EXE (TOVRIN.EXE with the figures report) packed and run under
# DOSBox through the whole flow on the planted machine, with an 8 MB image
# and no argument at all (no "/NR" is safe here, as the failed SMI call ends
# the run before the pause and the restart):
# the heap must have held the check's 41 KB block (the argument slots are
# released before it), the stack must have stayed inside its reserve, and the
# file must have been read about twice (the compatibility check's byte scan
# with its seeks back, and the copy), not once per seek.
include(${CMAKE_CURRENT_LIST_DIR}/dosbox.cmake)

dosbox_scratch(${SCRATCH})
execute_process(COMMAND ${MKIMAGE} -o ${SCRATCH}/BIOS.BIN RESULT_VARIABLE r1)
execute_process(COMMAND ${PACK} ${PROGRAM} ${SCRATCH}/BIOS.BIN -o ${SCRATCH}/c/FLASH.EXE RESULT_VARIABLE r2)
if(NOT r1 EQUAL 0 OR NOT r2 EQUAL 0)
  message(FATAL_ERROR "making the packed file failed")
endif()
file(COPY ${PLANT} DESTINATION ${SCRATCH}/c)
dosbox_run(${SCRATCH} 240
  "PLANT.EXE >PLANT.TXT"
  "FLASH.EXE >OUT.TXT")
expect_exit_code(${SCRATCH} 2 1)
expect_contains(${SCRATCH}/c/OUT.TXT "Set Varible Fail !!")
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH}/c/FLASH.EXE ${SCRATCH}/c/DOSROM RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "DOSROM is not a copy of the 8 MB packed file")
endif()

file(STRINGS ${SCRATCH}/c/FIGURES.TXT lines)
foreach(line ${lines})
  message(STATUS "${line}")
  if(line MATCHES "^([a-z+ ]+) ([0-9]+)$")
    string(REPLACE " " "_" key "${CMAKE_MATCH_1}")
    set(figure_${key} ${CMAKE_MATCH_2})
  endif()
endforeach()
if(NOT DEFINED figure_heap_left OR NOT DEFINED figure_heap_reach OR NOT DEFINED figure_stack_used)
  message(FATAL_ERROR "FIGURES.TXT is incomplete")
endif()
# The check's block: 41 KB and the 63 bytes of a record cut at its end.
math(EXPR least "41984 + 63")
if(figure_heap_peak LESS least)
  message(FATAL_ERROR "a peak of ${figure_heap_peak} bytes cannot have held the check's 41 KB block")
endif()
# No higher than the peak the copy's 32 KB buffer and the argument slots set
# before the check had a block of its own size.
if(figure_heap_peak GREATER 45304)
  message(FATAL_ERROR "a heap peak of ${figure_heap_peak} bytes is above the 45,304 the copy used to set")
endif()
if(figure_heap_reach GREATER figure_heap_size)
  message(FATAL_ERROR "the heap's blocks reached ${figure_heap_reach} bytes of ${figure_heap_size}")
endif()
if(figure_stack_used GREATER_EQUAL figure_stack_size)
  message(FATAL_ERROR "the stack reached its limit")
endif()
file(SIZE ${SCRATCH}/c/FLASH.EXE packed)
# The template scan reads the program's start once more.
math(EXPR most "2 * ${packed} + 65536")
message(STATUS "packed file ${packed}")
if(figure_disk_bytes GREATER most)
  message(FATAL_ERROR "${figure_disk_bytes} bytes read for a file of ${packed}")
endif()
