# Runs PROGRAM (through EMULATOR, when a cross build names one) and fails
# unless it exits with 0 and its standard output is exactly the content of
# EXPECTED. With WINDOWS set, lines end in CR LF, as a Windows program's
# text-mode output does, and are read as LF.
execute_process(COMMAND ${EMULATOR} ${PROGRAM} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(READ ${EXPECTED} expected)
if(WINDOWS)
  string(REPLACE "\r\n" "\n" out "${out}")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${status}:\n${err}")
endif()
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "standard output differs.\n--- got ---\n${out}--- expected ---\n${expected}")
endif()
