# The packed file under DOSBox or DOSBox-X, after PLANT.EXE has laid down an identity
# record and ACPI tables: each case runs under the emulator and under tovrin-vm on
# the board that plant_board.toml describes, and both must agree on the exit
# code, the output and DOSROM (byte for byte). Neither has an SMI command
# port (the FACP's SMI_CMD is 0), so a run that gets through the check and
# the staging ends with "Set Varible Fail !!", and so does "/CANCEL", which
# stages nothing.
include(${CMAKE_CURRENT_LIST_DIR}/dosbox.cmake)

dosbox_scratch(${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH}/vm)

function(run_host)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN}: ${result} ${error}")
  endif()
endfunction()

# case: folder | tovrin-mkimage options (";"-free, split at blanks) | arguments | exit code | last words
set(cases
  "PACKED||/NR|1|Set Varible Fail !!"
  "ROM||/NR /ROM:BIOS.BIN|1|Set Varible Fail !!"
  "OLD|--version 1.40|/NR|1|The version of BIOS does not support this function!!"
  "OTHER|--model TVR-X570|/nr|1|The BIOS file does not support this model!!"
  "FORCED|--model TVR-X570|/X /NR|1|Set Varible Fail !!"
  "SILENT||/S /NR|1|Set Varible Fail !!"
  # Nothing can be stored without a command port, so nothing taken back.
  "CANCEL||/CANCEL /NR|1|Set Varible Fail !!")

set(lines "PLANT.EXE >PLANT.TXT")
file(COPY ${PLANT} DESTINATION ${SCRATCH}/c)
foreach(case ${cases})
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 folder)
  list(GET fields 1 options)
  list(GET fields 2 arguments)
  separate_arguments(options UNIX_COMMAND "${options}")
  set(dir ${SCRATCH}/work/${folder})
  file(MAKE_DIRECTORY ${dir})
  run_host(${MKIMAGE} -o ${dir}/BIOS.BIN --size 256K ${options})
  run_host(${PACK} ${PROGRAM} ${dir}/BIOS.BIN -o ${dir}/FLASH.EXE)
  foreach(root c vm)
    file(MAKE_DIRECTORY ${SCRATCH}/${root}/${folder})
    file(COPY ${dir}/BIOS.BIN ${dir}/FLASH.EXE DESTINATION ${SCRATCH}/${root}/${folder})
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
  list(GET fields 2 arguments)
  list(GET fields 3 code)
  list(GET fields 4 last)
  separate_arguments(arguments UNIX_COMMAND "${arguments}")
  expect_same_as_vm(${SCRATCH} ${BOARD} ${folder} ${i} ${code} "${last}" ${arguments})
  set(dosRom ${SCRATCH}/c/${folder}/DOSROM)
  set(vmRom ${SCRATCH}/vm/${folder}/DOSROM)
  if(EXISTS ${vmRom} OR EXISTS ${dosRom})
    expect_same_file(${dosRom} ${vmRom})
  endif()
  if(folder STREQUAL "CANCEL")
    if(EXISTS ${dosRom} OR EXISTS ${dosRom}.NEW)
      message(FATAL_ERROR "CANCEL: a cancel staged a DOSROM")
    endif()
  elseif(last MATCHES "Fail" AND NOT EXISTS ${dosRom})
    message(FATAL_ERROR "${folder}: no DOSROM was staged")
  endif()
endforeach()

# Independently of tovrin-vm: without "/ROM:" DOSROM is the packed file byte
# for byte; with it, a 24-byte record whose imageOffset is 24, the image, and
# a 32-byte trailer.
expect_same_file(${SCRATCH}/c/PACKED/DOSROM ${SCRATCH}/c/PACKED/FLASH.EXE)
file(SIZE ${SCRATCH}/c/ROM/BIOS.BIN image)
file(SIZE ${SCRATCH}/c/ROM/DOSROM staged)
math(EXPR expected "24 + ${image} + 32")
if(NOT staged EQUAL expected)
  message(FATAL_ERROR "ROM/DOSROM has ${staged} bytes, expected ${expected}")
endif()
file(READ ${SCRATCH}/c/ROM/DOSROM head LIMIT 12 HEX)
if(NOT head STREQUAL "244f46465345542418000000")
  message(FATAL_ERROR "ROM/DOSROM begins with ${head}")
endif()
foreach(folder OLD OTHER)
  if(EXISTS ${SCRATCH}/c/${folder}/DOSROM)
    message(FATAL_ERROR "${folder}: a refused image was staged")
  endif()
endforeach()
