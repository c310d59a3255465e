# HELLO.EXE under DOSBox: arguments, argv[0], global construction, printf
# formats, std::cout in order with printf, a file written byte by byte and
# read back, a 32 KB heap block, a text-mode log file, the exit code.
include(${CMAKE_CURRENT_LIST_DIR}/dosbox.cmake)

dosbox_scratch(${SCRATCH})
file(COPY ${HELLO} DESTINATION ${SCRATCH}/c)
dosbox_run(${SCRATCH} 60 "HELLO.EXE one Two  /x:Y >OUT.TXT")

expect_exit_code(${SCRATCH} 1 3)
set(expected
"argc=4
argv[0]=C:\\HELLO.EXE
argv[1]=one
argv[2]=Two
argv[3]=/x:Y
global=42
[   42|42   |00042|ff|FF|DEADBEEF|10|10|Z|str|abc|   7|+5|0x1f|4000000000]
cout line
after cout
size=3000 sum=375876
heap 32K ok
")
string(REPLACE "\n" "\r\n" expected "${expected}")
expect_file(${SCRATCH}/c/OUT.TXT "${expected}")
expect_file(${SCRATCH}/c/LOG.TXT "log line\r\n")
file(SIZE ${SCRATCH}/c/TEST.BIN size)
if(NOT size EQUAL 3000)
  message(FATAL_ERROR "TEST.BIN has ${size} bytes")
endif()
