# TOVRIN.EXE under DOSBox or DOSBox-X: "/?" prints the usage text and exits with 1, also
# among other options; on the emulator's own machine, which carries no identity
# record, every run ends with "This utility is not for this platform!" and 1.
include(${CMAKE_CURRENT_LIST_DIR}/dosbox.cmake)

dosbox_scratch(${SCRATCH})
file(COPY ${TOVRIN} DESTINATION ${SCRATCH}/c)
dosbox_run(${SCRATCH} 60
  "TOVRIN.EXE /? >USAGE1.TXT"
  "TOVRIN.EXE /S /x /? /NR >USAGE2.TXT"
  "TOVRIN.EXE /NR >PLAT1.TXT"
  "TOVRIN.EXE /S /X /NR >PLAT2.TXT"
  "TOVRIN.EXE /C >PLAT3.TXT")

set(usage
"
Usage: Tovrin <Option1 Option2 ...>
\t/ALL     - Set all flags
\t/C       - For BIOS QT Aging
\t/X       - For Burnning BIOS Without Checking
\t/ME      - For Updating ME Driver
\t/S       - Running Silent
\t/GBE     - For Intel Lan Firmware
\t/HOLE    - For Burning Special Data
\t/ROM:XXX - Assign a ROM file
\t/NR      - Don't reboot after process done
\t/CANCEL  - Take back a pending update
")
string(REPLACE "\n" "\r\n" usage "${usage}")
foreach(i 1 2)
  expect_exit_code(${SCRATCH} ${i} 1)
  expect_file(${SCRATCH}/c/USAGE${i}.TXT "${usage}")
endforeach()

# The banner goes to the screen and, through the console log's tee, to the
# redirected output; the refusal is printf's "%s\n\r" in text mode.
set(refusal "This utility is not for this platform!\r\n\r")
expect_exit_code(${SCRATCH} 3 1)
expect_file(${SCRATCH}/c/PLAT1.TXT "Tovrin v1.0.24\r\n\r${refusal}")
expect_exit_code(${SCRATCH} 4 1)
expect_file(${SCRATCH}/c/PLAT2.TXT "${refusal}")
expect_exit_code(${SCRATCH} 5 1)
expect_file(${SCRATCH}/c/PLAT3.TXT "Tovrin v1.0.24\r\n\r${refusal}")
