# The packed file under DOSBox-X with ACPI tables ([dosbox] acpi = 1.0),
# its BIOS's tables as they are and an identity record planted by PLANT.EXE
# /ID: the utility's flat reads find the FACP above 1 MB and its SMI command
# port 828h, where nothing answers, so each run ends "Set Varible Fail !!"
# with exit code 1 before DOSROM is touched: no DOSROM, no DOSROM.NEW. The
# same cases under tovrin-vm on the captured profile (dosboxx_board/) must
# give the same exit code, output and files.
include(${CMAKE_CURRENT_LIST_DIR}/dosbox.cmake)

set(DOSBOXX_ACPI 1.0)
dosbox_scratch(${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH}/vm)
execute_process(COMMAND ${MKIMAGE} -o ${SCRATCH}/BIOS.BIN --size 256K RESULT_VARIABLE r1)
execute_process(COMMAND ${PACK} ${PROGRAM} ${SCRATCH}/BIOS.BIN -o ${SCRATCH}/FLASH.EXE RESULT_VARIABLE r2)
if(NOT r1 EQUAL 0 OR NOT r2 EQUAL 0)
  message(FATAL_ERROR "making the packed file failed")
endif()

# case: folder | arguments
set(cases "PACKED|/NR" "ROM|/NR /ROM:BIOS.BIN" "SILENT|/S /NR" "CANCEL|/CANCEL")
set(lines "PLANT.EXE /ID >PLANT.TXT")
file(COPY ${PLANT} DESTINATION ${SCRATCH}/c)
foreach(case ${cases})
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 folder)
  list(GET fields 1 arguments)
  foreach(root c vm)
    file(COPY ${SCRATCH}/BIOS.BIN ${SCRATCH}/FLASH.EXE DESTINATION ${SCRATCH}/${root}/${folder})
  endforeach()
  list(APPEND lines "C:\\${folder}\\FLASH.EXE ${arguments} >C:\\${folder}\\OUT.TXT")
endforeach()
dosbox_run(${SCRATCH} 120 ${lines})
expect_exit_code(${SCRATCH} 1 0)
expect_file(${SCRATCH}/c/PLANT.TXT "planted\r\n")

set(i 1)
foreach(case ${cases})
  math(EXPR i "${i} + 1")
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 folder)
  list(GET fields 1 arguments)
  separate_arguments(arguments UNIX_COMMAND "${arguments}")
  expect_same_as_vm(${SCRATCH} ${PROFILE} ${folder} ${i} 1 "Set Varible Fail !!" ${arguments})
  file(GLOB dosFiles RELATIVE ${SCRATCH}/c/${folder} ${SCRATCH}/c/${folder}/*)
  file(GLOB vmFiles RELATIVE ${SCRATCH}/vm/${folder} ${SCRATCH}/vm/${folder}/*)
  if(NOT dosFiles STREQUAL "BIOS.BIN;FLASH.EXE;OUT.TXT" OR NOT vmFiles STREQUAL dosFiles)
    message(FATAL_ERROR "${folder}: DOSBox-X left [${dosFiles}], tovrin-vm [${vmFiles}]; expected no DOSROM, no DOSROM.NEW")
  endif()
endforeach()
expect_file(${SCRATCH}/c/SILENT/OUT.TXT "Set Varible Fail !!\r\n\r")
