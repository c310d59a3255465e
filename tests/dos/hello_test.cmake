# HELLO.EXE under DOSBox or DOSBox-X: arguments, argv[0], global construction and
# destruction, printf formats, std::cout in order with printf, a file written
# byte by byte and scanned back with short seeks (each disk byte read once),
# scan memory from DOS and from the heap, a 32 KB heap block, a text-mode log file, TrueName, RemoveFile, the device query,
# memchr and memcmp at their edges, physical addresses, console cells drawn in
# place, the clock, the command processor (EXEC), the exit code.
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
[     123|      10|0A|00000ABC|P1.05|-5|-2147483648|  007|ab  |%|010|18446744073709551615|-9000000000|44| 3|]
strtoul 31z 15 99 4294967295 4294967295 -2147483648 -12
snprintf=8,abcd
memchr 1 0 5 1
memcmp -1 1 0 0 1
cout line
after cout
    ab|
size=3000 sum=375876 disk bytes=3000
scan memory ok ok
heap 32K ok
truename C:\\TEST.BIN
disk space ok, Q: none
remove 1, again 0
stdout is a file
physical ok
cells 3 3 3 abc 1E stay
clock ok
child=0
global destroyed
")
string(REPLACE "\n" "\r\n" expected "${expected}")
expect_file(${SCRATCH}/c/OUT.TXT "${expected}")
expect_file(${SCRATCH}/c/LOG.TXT "log line\r\n")
expect_file(${SCRATCH}/c/CHILD.TXT "child\r\n")
if(EXISTS ${SCRATCH}/c/TEST.BIN)
  message(FATAL_ERROR "TEST.BIN was not removed")
endif()
