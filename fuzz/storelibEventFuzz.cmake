# Seeds of the storelib-event target: inputs made from a readable list.
set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/seeds/storelibEvent.txt)
set(tool ${CMAKE_CURRENT_SOURCE_DIR}/tools/make-storelib-records.py)
add_custom_command(OUTPUT ${QEX_FUZZ_GEN_CORPUS}/storelibEvent/records-00
  COMMAND ${Python3_EXECUTABLE} ${tool} ${seeds} ${QEX_FUZZ_GEN_CORPUS}/storelibEvent
  DEPENDS ${seeds} ${tool} VERBATIM)
add_custom_target(storelib_event_fuzz_seeds ALL DEPENDS ${QEX_FUZZ_GEN_CORPUS}/storelibEvent/records-00)
