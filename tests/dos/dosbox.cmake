# Running DOS command lines from a CTest script, under DOSBox (Debian's
# dosbox: headless, a 386 at full speed) or, with EMULATOR=dosbox-x, under
# DOSBox-X (the npm package "emulators" under node, through dosboxx_run.js,
# with its segment limits on; DOSBOXX_ACPI=1.0 gives its BIOS ACPI tables).
# Either way a scratch folder is drive C: and a timeout guards against hangs.
#
# dosbox_run(<scratch> <timeout seconds> <command line>...)
#   Runs the lines in order on drive C: = <scratch>/c and exits. The exit
#   code of line i (1-based) lands in <scratch>/c/RC<i>.TXT.
# dosbox_exit_code(<scratch> <i> <variable>)
#   That exit code: 0-9 exactly, 9 for 9-254, 255.
# expect_file(<path> <expected text>), expect_same_file(<path> <other path>),
# expect_contains(<path> <text>)
# expect_same_as_vm(<scratch> <board> <folder> <line> <exit code> <last words>
#                   <arguments>...)
#   Runs <scratch>/vm/<folder>/FLASH.EXE under tovrin-vm on <board>; its exit
#   code and that of line <line> must be <exit code>, and the two OUT.TXT in
#   <folder> must be the same and hold <last words>.

cmake_minimum_required(VERSION 3.20)

# No sound, no joystick, no serial ports, no network: the same on both.
set(dosbox_quiet "[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
mididevice=none
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
[ipx]
ipx=false
")

function(dosbox_run scratch timeout)
  set(drive ${scratch}/c)
  set(lines "")
  set(i 0)
  foreach(line ${ARGN})
    math(EXPR i "${i} + 1")
    string(APPEND lines "${line}\n")
    # IF ERRORLEVEL n holds for every code >= n, so the last line appended is
    # the code. (DOSBox opens a redirection even when the IF fails: a plain >
    # would empty the file.)
    foreach(level 0 1 2 3 4 5 6 7 8 9 255)
      string(APPEND lines "IF ERRORLEVEL ${level} ECHO exit ${level}>>RC${i}.TXT\n")
    endforeach()
  endforeach()
  if(EMULATOR STREQUAL "dosbox-x")
    dosboxx_run(${scratch} ${timeout} "${lines}")
    return()
  endif()
  file(WRITE ${scratch}/dosbox.conf
"[sdl]
output=surface
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=normal
cputype=386
cycles=max
${dosbox_quiet}[autoexec]
@ECHO OFF
mount c \"${drive}\"
c:
${lines}exit
")
  # DOSBox keeps its own settings under HOME: give it the scratch folder.
  set(ENV{HOME} ${scratch})
  set(ENV{SDL_VIDEODRIVER} dummy)
  set(ENV{SDL_AUDIODRIVER} dummy)
  execute_process(COMMAND ${DOSBOX} -conf ${scratch}/dosbox.conf
                  OUTPUT_FILE ${scratch}/dosbox.log ERROR_FILE ${scratch}/dosbox.log
                  RESULT_VARIABLE result TIMEOUT ${timeout})
  if(NOT result STREQUAL "0")
    message(FATAL_ERROR "DOSBox did not end normally (${result}); see ${scratch}/dosbox.log")
  endif()
endfunction()

# The lines as a batch file on C: (DOSBox-X dies on a long [autoexec]),
# behind a line that records the segment-limit setting in force; every run
# must have it on. A trap inside the emulator is run again by
# dosboxx_run.js, and each retry is said in the test's output.
function(dosboxx_run scratch timeout lines)
  get_filename_component(here ${DOSBOXX_RUN} DIRECTORY)
  file(READ ${here}/package.json wanted)
  string(JSON wanted GET "${wanted}" dependencies emulators)
  set(installed "none")
  if(EXISTS ${here}/node_modules/emulators/package.json)
    file(READ ${here}/node_modules/emulators/package.json installed)
    string(JSON installed GET "${installed}" version)
  endif()
  if(NOT installed STREQUAL wanted)
    message(FATAL_ERROR "the npm package emulators ${wanted} is not installed in ${here} "
                        "(found: ${installed}); scripts/setup.sh installs it")
  endif()
  set(drive ${scratch}/c)
  string(REPLACE "\n" "\r\n" lines "@ECHO OFF\nconfig -get \"cpu segment limits\" >XLIMITS.TXT\n${lines}")
  file(WRITE ${drive}/XLINES.BAT "${lines}")
  set(acpi "")
  if(DEFINED DOSBOXX_ACPI)
    set(acpi "acpi=${DOSBOXX_ACPI}\n")
  endif()
  file(WRITE ${scratch}/dosbox-x.conf
"[dosbox]
machine=svga_s3
memsize=16
startbanner=false
${acpi}[cpu]
core=normal
cputype=386
cycles=max
segment limits=true
${dosbox_quiet}")
  execute_process(COMMAND ${NODE} ${DOSBOXX_RUN} --config ${scratch}/dosbox-x.conf --drive ${drive}
                          --timeout ${timeout} --console ${scratch}/dosbox-x.log -- CALL XLINES.BAT
                  OUTPUT_VARIABLE out ERROR_VARIABLE error RESULT_VARIABLE result)
  string(STRIP "${error}" error)
  if(NOT error STREQUAL "")
    message(STATUS "${error}")
  endif()
  if(NOT result STREQUAL "0")
    message(FATAL_ERROR "DOSBox-X did not end normally (${result}); see ${scratch}/dosbox-x.log")
  endif()
  file(REMOVE ${drive}/XLINES.BAT)
  file(STRINGS ${drive}/XLIMITS.TXT limits)
  file(REMOVE ${drive}/XLIMITS.TXT)
  if(NOT limits STREQUAL "true")
    message(FATAL_ERROR "DOSBox-X ran with segment limits [${limits}], not on")
  endif()
endfunction()

function(dosbox_exit_code scratch i variable)
  set(file ${scratch}/c/RC${i}.TXT)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "line ${i} left no exit code (${file})")
  endif()
  file(READ ${file} code)
  string(REGEX MATCHALL "exit [0-9]+" codes "${code}")
  list(POP_BACK codes code)
  string(REPLACE "exit " "" code "${code}")
  set(${variable} ${code} PARENT_SCOPE)
endfunction()

function(expect_exit_code scratch i expected)
  dosbox_exit_code(${scratch} ${i} code)
  if(NOT code STREQUAL "${expected}")
    message(FATAL_ERROR "line ${i}: exit code ${code}, expected ${expected}")
  endif()
endfunction()

# file(READ) drops carriage returns, so exact comparisons go through files:
# the expected text is left beside the file as <path>.expected.
function(expect_file path expected)
  file(WRITE ${path}.expected "${expected}")
  expect_same_file(${path} ${path}.expected)
endfunction()

function(expect_same_file path expected_path)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "${path} was not written")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${path} ${expected_path} RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    file(READ ${path} actual)
    file(READ ${expected_path} expected)
    message(FATAL_ERROR "${path} differs from ${expected_path}:\n[${actual}]\nexpected:\n[${expected}]")
  endif()
endfunction()

function(expect_contains path text)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "${path} was not written")
  endif()
  file(READ ${path} actual)
  string(FIND "${actual}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${path} lacks [${text}]; it holds:\n${actual}")
  endif()
endfunction()

function(expect_same_as_vm scratch board folder line code last)
  execute_process(COMMAND ${VM} --board ${board} --drive C=${scratch}/vm ${scratch}/vm/${folder}/FLASH.EXE ${ARGN}
                  WORKING_DIRECTORY ${scratch}/vm
                  OUTPUT_FILE ${scratch}/vm/${folder}/OUT.TXT ERROR_VARIABLE vmError
                  RESULT_VARIABLE vmCode TIMEOUT 60)
  expect_exit_code(${scratch} ${line} ${code})
  if(NOT vmCode STREQUAL "${code}")
    message(FATAL_ERROR "${folder}: tovrin-vm exit code ${vmCode} (${vmError}), expected ${code}")
  endif()
  expect_contains(${scratch}/c/${folder}/OUT.TXT "${last}")
  expect_same_file(${scratch}/c/${folder}/OUT.TXT ${scratch}/vm/${folder}/OUT.TXT)
endfunction()

# A fresh scratch folder with drive C: inside.
function(dosbox_scratch scratch)
  file(REMOVE_RECURSE ${scratch})
  file(MAKE_DIRECTORY ${scratch}/c)
endfunction()
