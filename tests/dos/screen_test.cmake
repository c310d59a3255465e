# What TOVRIN.EXE shows on the emulator's colour text screen: the banner in yellow
# (14 on black) through the console log stream and the BIOS, also when
# standard output is redirected; the refusal, printf's text, in the screen's
# own light grey, and on the screen only when standard output is not
# redirected.
include(${CMAKE_CURRENT_LIST_DIR}/dosbox.cmake)

dosbox_scratch(${SCRATCH})
file(COPY ${TOVRIN} ${SCREEN} DESTINATION ${SCRATCH}/c)
dosbox_run(${SCRATCH} 60
  "CLS"
  "TOVRIN.EXE /NR"
  "SCREEN.EXE SCREEN1.TXT"
  "CLS"
  "TOVRIN.EXE /NR >OUT.TXT"
  "SCREEN.EXE SCREEN2.TXT")

# The attributes (two hex digits each) of the cells under `text` on the
# first row that shows it; empty when no row does.
function(attributes_of screen text variable)
  file(STRINGS ${screen} rows)
  string(LENGTH "${text}" length)
  set(result "")
  foreach(row ${rows})
    string(FIND "${row}" "${text}" at)
    string(FIND "${row}" "|" bar)
    if(at GREATER_EQUAL 0 AND at LESS bar)
      math(EXPR start "${bar} + 1 + 2 * ${at}")
      math(EXPR count "2 * ${length}")
      string(SUBSTRING "${row}" ${start} ${count} result)
      break()
    endif()
  endforeach()
  set(${variable} "${result}" PARENT_SCOPE)
endfunction()

function(expect_colour screen text attribute)
  attributes_of(${screen} "${text}" found)
  string(LENGTH "${text}" length)
  string(REPEAT "${attribute}" ${length} expected)
  if(NOT found STREQUAL expected)
    file(READ ${screen} shown)
    message(FATAL_ERROR "${screen}: [${text}] has attributes [${found}], expected ${attribute}:\n${shown}")
  endif()
endfunction()

set(refusal "This utility is not for this platform!")
expect_colour(${SCRATCH}/c/SCREEN1.TXT "Tovrin v1.0.24" 0E)
expect_colour(${SCRATCH}/c/SCREEN1.TXT "${refusal}" 07)
expect_colour(${SCRATCH}/c/SCREEN2.TXT "Tovrin v1.0.24" 0E)
attributes_of(${SCRATCH}/c/SCREEN2.TXT "${refusal}" found)
if(NOT found STREQUAL "")
  message(FATAL_ERROR "the refusal reached the screen although standard output was redirected")
endif()
expect_contains(${SCRATCH}/c/OUT.TXT "${refusal}")
