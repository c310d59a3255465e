# The progress line of the check and the copy on the emulator's BIOS, with
# planted firmware and a 4 MB packed file: drawn over the screen and taken
# away again, so that once the run is over the screen shows the messages
# alone, each with its cells in light grey, and a redirected output holds
# nothing of the line. With "/S" the screen stays blank.
include(${CMAKE_CURRENT_LIST_DIR}/dosbox.cmake)

dosbox_scratch(${SCRATCH})
execute_process(COMMAND ${MKIMAGE} -o ${SCRATCH}/BIOS.BIN --size 4M RESULT_VARIABLE r1)
execute_process(COMMAND ${PACK} ${PROGRAM} ${SCRATCH}/BIOS.BIN -o ${SCRATCH}/c/FLASH.EXE RESULT_VARIABLE r2)
if(NOT r1 EQUAL 0 OR NOT r2 EQUAL 0)
  message(FATAL_ERROR "making the packed file failed")
endif()
file(COPY ${PLANT} ${SCREEN} DESTINATION ${SCRATCH}/c)
# Two DOSBox runs: the exit-code lines of one would make its start-up
# file too long. No SMI command port: each run ends with exit code 1.
dosbox_run(${SCRATCH} 120
  "PLANT.EXE >PLANT.TXT"
  "CLS"
  "FLASH.EXE /NR"
  "SCREEN.EXE SCREEN1.TXT"
  "CLS"
  "FLASH.EXE /NR >OUT.TXT"
  "SCREEN.EXE SCREEN2.TXT")
expect_exit_code(${SCRATCH} 3 1)
expect_exit_code(${SCRATCH} 6 1)
file(GLOB codes ${SCRATCH}/c/RC*.TXT)
file(REMOVE ${codes})
dosbox_run(${SCRATCH} 120
  "PLANT.EXE >PLANT.TXT"
  "CLS"
  "FLASH.EXE /NR /S >SILENT.TXT"
  "SCREEN.EXE SCREEN3.TXT")
expect_exit_code(${SCRATCH} 3 1)

# The characters of each row (before the '|') that holds anything.
function(shown_rows screen variable)
  file(STRINGS ${screen} rows)
  set(shown "")
  foreach(row ${rows})
    string(FIND "${row}" "|" bar)
    string(SUBSTRING "${row}" 0 ${bar} text)
    string(STRIP "${text}" text)
    if(NOT text STREQUAL "")
      list(APPEND shown "${text}")
    endif()
  endforeach()
  set(${variable} "${shown}" PARENT_SCOPE)
endfunction()

function(expect_rows screen)
  shown_rows(${screen} shown)
  if(NOT "${shown}" STREQUAL "${ARGN}")
    file(READ ${screen} all)
    message(FATAL_ERROR "${screen} shows [${shown}], expected [${ARGN}]:\n${all}")
  endif()
endfunction()

expect_rows(${SCRATCH}/c/SCREEN1.TXT "Tovrin v1.0.24" "PackFilePath=C:\\FLASH.EXE" "Finding model name..."
            "Copying file... please wait." "Set Varible Fail !!")
expect_rows(${SCRATCH}/c/SCREEN2.TXT "Tovrin v1.0.24")
expect_rows(${SCRATCH}/c/SCREEN3.TXT)
# Every cell of the rows the line stood on keeps the screen's light grey.
file(STRINGS ${SCRATCH}/c/SCREEN1.TXT rows)
list(GET rows 2 finding)
list(GET rows 3 copying)
foreach(row "${finding}" "${copying}")
  string(FIND "${row}" "|" bar)
  math(EXPR start "${bar} + 1")
  string(SUBSTRING "${row}" ${start} -1 attributes)
  string(REGEX REPLACE "07" "" other "${attributes}")
  if(NOT other STREQUAL "")
    message(FATAL_ERROR "a cell under the progress line kept another colour: ${row}")
  endif()
endforeach()
file(READ ${SCRATCH}/c/OUT.TXT out)
if(out MATCHES "%|Checking|DOSROM \\.\\.\\.")
  message(FATAL_ERROR "the progress line reached the redirected output:\n${out}")
endif()
expect_contains(${SCRATCH}/c/OUT.TXT "Set Varible Fail !!")
# "/S" keeps the error message only.
expect_file(${SCRATCH}/c/SILENT.TXT "Set Varible Fail !!\r\n\r")
