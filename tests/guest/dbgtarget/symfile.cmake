# Writes the debugger's symbol file OUT for the ELF at ELF from `NM -S`:
# each sized text symbol as a function ("%08x name,%08x"), each data or bss
# symbol as a label ("%08x name").
execute_process(COMMAND ${NM} -S ${ELF} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${ELF}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(text "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([0-9a-f]+) ([0-9a-f]+) [Tt] ([A-Za-z_][A-Za-z0-9_.]*)$")
    string(APPEND text "${CMAKE_MATCH_1} ${CMAKE_MATCH_3},${CMAKE_MATCH_2}\n")
  elseif(line MATCHES "^([0-9a-f]+) [0-9a-f]+ [BbDdGgSs] ([A-Za-z_][A-Za-z0-9_.]*)$")
    string(APPEND text "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}\n")
  endif()
endforeach()
file(WRITE ${OUT} "${text}")
