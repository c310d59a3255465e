# TOVSTAT.EXE (TOVRIN.EXE with the figures report) packed and run under
# DOSBox or DOSBox-X through the whole flow on the planted machine, with an 8 MB image
# and no argument at all (no "/NR" is safe here, as the failed variable write ends
# the run before the pause and the restart), twice:
# - as DOS starts it, the check's block must have been DOS memory of its own
#   (the largest DOS read and the 63 bytes of a record cut at its end);
# - under LOWMEM, with too little DOS memory left for that block, the heap
#   must have held the check's 32 KB block instead (the argument slots are
#   released before it; the digest's CRC tables take 8 KB of the data
#   segment, so a 41 KB block no longer fits above their hole).
# Both times DOSROM must be a copy, the heap peak no higher than the copy's
# 32 KB buffer with the argument slots beside it would take, the stack inside its reserve, and the file read once (the one
# pass that checks and copies it), not once per seek.
include(${CMAKE_CURRENT_LIST_DIR}/dosbox.cmake)

dosbox_scratch(${SCRATCH})
execute_process(COMMAND ${MKIMAGE} -o ${SCRATCH}/BIOS.BIN RESULT_VARIABLE r1)
execute_process(COMMAND ${PACK} ${PROGRAM} ${SCRATCH}/BIOS.BIN -o ${SCRATCH}/c/FLASH.EXE RESULT_VARIABLE r2)
if(NOT r1 EQUAL 0 OR NOT r2 EQUAL 0)
  message(FATAL_ERROR "making the packed file failed")
endif()
file(COPY ${PLANT} ${LOWMEM} DESTINATION ${SCRATCH}/c)
dosbox_run(${SCRATCH} 240
  "PLANT.EXE >PLANT.TXT"
  "FLASH.EXE >OUT.TXT"
  "REN FIGURES.TXT FIGURES1.TXT"
  "REN DOSROM DOSROM1"
  "LOWMEM.EXE 120 FLASH.EXE >OUT2.TXT")
file(SIZE ${SCRATCH}/c/FLASH.EXE packed)
message(STATUS "packed file ${packed}")

# check_figures(<figures file> <output> <line of the run, or - when its
#               exit code is the command processor's> <least scan memory from DOS>
#               <least heap peak>)
function(check_figures figures output rc_line dos_least peak_least)
  message(STATUS "${figures}:")
  if(NOT rc_line STREQUAL "-")
    expect_exit_code(${SCRATCH} ${rc_line} 1)
  endif()
  expect_contains(${SCRATCH}/c/${output} "Set Varible Fail !!")
  file(STRINGS ${SCRATCH}/c/${figures} lines)
  foreach(line ${lines})
    message(STATUS "  ${line}")
    if(line MATCHES "^([a-z+ ]+) ([0-9]+)$")
      string(REPLACE " " "_" key "${CMAKE_MATCH_1}")
      set(figure_${key} ${CMAKE_MATCH_2})
    endif()
  endforeach()
  if(NOT DEFINED figure_heap_peak OR NOT DEFINED figure_heap_reach OR NOT DEFINED figure_stack_used
     OR NOT DEFINED figure_scan_memory_dos)
    message(FATAL_ERROR "${figures} is incomplete")
  endif()
  if(figure_scan_memory_dos LESS dos_least)
    message(FATAL_ERROR "the largest scan memory from DOS was ${figure_scan_memory_dos} bytes, not ${dos_least}")
  endif()
  if(figure_heap_peak LESS peak_least)
    message(FATAL_ERROR "a peak of ${figure_heap_peak} bytes cannot have held the check's 32 KB block")
  endif()
  # No higher than the heap the copy's 32 KB buffer takes with the argument
  # slots beside it.
  if(figure_heap_peak GREATER 45304)
    message(FATAL_ERROR "a heap peak of ${figure_heap_peak} bytes is above the 45,304 of the copy's buffer with the argument slots")
  endif()
  if(figure_heap_reach GREATER figure_heap_size)
    message(FATAL_ERROR "the heap's blocks reached ${figure_heap_reach} bytes of ${figure_heap_size}")
  endif()
  if(figure_stack_used GREATER_EQUAL figure_stack_size)
    message(FATAL_ERROR "the stack reached its limit")
  endif()
  # One pass over the image file, then DOSROM read back once after the disk
  # reset (its trailer, then the whole file).
  math(EXPR most "2 * ${packed} + 16384")
  if(figure_disk_bytes GREATER most)
    message(FATAL_ERROR "${figure_disk_bytes} bytes read for a file of ${packed}")
  endif()
endfunction()

foreach(copy DOSROM1 DOSROM)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH}/c/FLASH.EXE ${SCRATCH}/c/${copy}
                  RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${copy} is not a copy of the 8 MB packed file")
  endif()
endforeach()
math(EXPR whole_read "65024 + 63")
check_figures(FIGURES1.TXT OUT.TXT 2 ${whole_read} 0)
math(EXPR heap_block "32768 + 63")
check_figures(FIGURES.TXT OUT2.TXT - 0 ${heap_block})
