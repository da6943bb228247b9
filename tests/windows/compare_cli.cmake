# Runs the Linux halvex-fix and halvex-fix.exe (under Wine) with the same arguments and fails
# unless both succeed and print the same text (line ends aside: the .exe writes CR LF).
foreach(var WINE WINDOWS_CLI LINUX_CLI ARGS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "compare_cli.cmake needs -D${var}=...")
  endif()
endforeach()
if(NOT EXISTS "${LINUX_CLI}")
  message(FATAL_ERROR "no Linux build of halvex-fix at ${LINUX_CLI}")
endif()
# No stored language choice on the Linux side either: both take the language from the system,
# which Wine derives from the same locale variables.
set(empty_config "${CMAKE_CURRENT_BINARY_DIR}/empty-config")
file(REMOVE_RECURSE "${empty_config}")
file(MAKE_DIRECTORY "${empty_config}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "XDG_CONFIG_HOME=${empty_config}" "${LINUX_CLI}" ${ARGS}
                RESULT_VARIABLE linux_rc OUTPUT_VARIABLE linux_out
                ERROR_VARIABLE linux_err)
execute_process(COMMAND "${WINE}" "${WINDOWS_CLI}" ${ARGS} RESULT_VARIABLE windows_rc OUTPUT_VARIABLE windows_out
                ERROR_VARIABLE windows_err)
string(REPLACE "\r\n" "\n" windows_out "${windows_out}")
if(NOT linux_rc EQUAL 0 OR NOT windows_rc EQUAL 0)
  message(FATAL_ERROR "halvex-fix ${ARGS}: Linux ended with ${linux_rc}, Windows with ${windows_rc}\n"
                      "Linux stderr:\n${linux_err}\nWindows stderr:\n${windows_err}")
endif()
if(NOT linux_out STREQUAL windows_out)
  message(FATAL_ERROR "halvex-fix ${ARGS} prints differently.\n--- Linux:\n${linux_out}\n--- Windows:\n${windows_out}")
endif()
message(STATUS "halvex-fix ${ARGS}: the same output on Linux and Windows:\n${linux_out}")
