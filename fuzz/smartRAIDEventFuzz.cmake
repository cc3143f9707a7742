# Seeds of the SmartRAID event target: records made from a readable list.
set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/seeds/smartRAIDEvents.txt)
set(tool ${CMAKE_CURRENT_SOURCE_DIR}/tools/make-storelib-records.py)
add_custom_command(OUTPUT ${QEX_FUZZ_GEN_CORPUS}/smartRAIDEvent/records-00
  COMMAND ${Python3_EXECUTABLE} ${tool} ${seeds} ${QEX_FUZZ_GEN_CORPUS}/smartRAIDEvent
  DEPENDS ${seeds} ${tool} VERBATIM)
add_custom_target(smartraid_event_fuzz_seeds ALL DEPENDS ${QEX_FUZZ_GEN_CORPUS}/smartRAIDEvent/records-00)
