# The 16-bit DOS toolchain: g++ in 16-bit mode with the runtime (runtime/),
# the door's DOS side and this folder's linker script. Included by
# platform/dos, tests/dos and bench/dos (the top level adds the tests first):
# the variables are set in each including folder, the runtime library is
# made once.

set(TOVRIN_DOS_DIR ${PROJECT_SOURCE_DIR}/platform/dos)

execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
                OUTPUT_VARIABLE TOVRIN_DOS_GCC_INCLUDE OUTPUT_STRIP_TRAILING_WHITESPACE)

# -mstringop-strategy=libcall: gcc's inline rep movs/stos in 16-bit mode use
# SI/DI only; the runtime's memcpy/memset use the 32-bit registers.
# -mno-80387: floating point becomes a link error.
set(TOVRIN_DOS_COMPILE_OPTIONS
    -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-pie
    -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector
    -fcf-protection=none -fno-threadsafe-statics -mstringop-strategy=libcall -mno-80387
    -fomit-frame-pointer -mpreferred-stack-boundary=2 -ffunction-sections -fdata-sections
    -fno-tree-loop-distribute-patterns -nostdinc -nostdinc++)

set(TOVRIN_DOS_LINK_OPTIONS
    -m16 -nostdlib -static -no-pie -Wl,--build-id=none -Wl,-T,${TOVRIN_DOS_DIR}/dos.ld
    -Wl,--no-check-sections -Wl,--gc-sections -Wl,--undefined=_start -Wl,--orphan-handling=error)

# Compile options and header search of a DOS target: the runtime's C and C++
# headers and the door's scan_bytes.h, then gcc's freestanding ones (stdint.h,
# stddef.h, stdarg.h).
# (gcc's own folder is given as an option: CMake drops it from the include
# directories as one of the compiler's implicit ones).
function(tovrin_dos_target target)
  target_compile_options(${target} PRIVATE ${TOVRIN_DOS_COMPILE_OPTIONS} -isystem ${TOVRIN_DOS_GCC_INCLUDE})
  target_include_directories(${target} SYSTEM BEFORE PRIVATE ${TOVRIN_DOS_DIR}/runtime/include ${TOVRIN_DOS_DIR}/include)
endfunction()

# The runtime and the door's DOS side, one library: every .cpp of
# platform/dos/runtime and platform/dos (each side calls the other).
if(NOT TARGET tovrin_dos_runtime)
  file(GLOB tovrin_dos_runtime_sources CONFIGURE_DEPENDS ${TOVRIN_DOS_DIR}/runtime/*.cpp ${TOVRIN_DOS_DIR}/*.cpp)
  add_library(tovrin_dos_runtime STATIC ${tovrin_dos_runtime_sources})
  tovrin_dos_target(tovrin_dos_runtime)
  set_target_properties(tovrin_dos_runtime PROPERTIES ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/platform/dos)
endif()

# tovrin_dos_program(<target> <exe path> <object libraries or sources>...):
# links an ELF file with the runtime and turns it into an MZ executable.
function(tovrin_dos_program target exe)
  set(elf ${target}_elf)
  add_executable(${elf} ${ARGN})
  tovrin_dos_target(${elf})
  set_target_properties(${elf} PROPERTIES OUTPUT_NAME ${target}.elf LINK_DEPENDS ${TOVRIN_DOS_DIR}/dos.ld)
  target_link_options(${elf} PRIVATE ${TOVRIN_DOS_LINK_OPTIONS} -Wl,-Map=$<TARGET_FILE:${elf}>.map)
  target_link_libraries(${elf} PRIVATE tovrin_dos_runtime)
  add_custom_command(OUTPUT ${exe}
                     COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${elf}> ${exe}
                     DEPENDS ${elf}
                     COMMENT "Making ${exe}")
  add_custom_target(${target} ALL DEPENDS ${exe})
endfunction()
