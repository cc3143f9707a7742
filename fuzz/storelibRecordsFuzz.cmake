# Seeds of the storelib-records target: inputs made from a readable list.
set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/seeds/storelibRecords.txt)
set(tool ${CMAKE_CURRENT_SOURCE_DIR}/tools/make-storelib-records.py)
add_custom_command(OUTPUT ${QEX_FUZZ_GEN_CORPUS}/storelibRecords/records-00
  COMMAND ${Python3_EXECUTABLE} ${tool} ${seeds} ${QEX_FUZZ_GEN_CORPUS}/storelibRecords
  DEPENDS ${seeds} ${tool} VERBATIM)
add_custom_target(storelib_records_fuzz_seeds ALL DEPENDS ${QEX_FUZZ_GEN_CORPUS}/storelibRecords/records-00)
