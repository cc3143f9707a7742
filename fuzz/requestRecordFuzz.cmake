# Seeds of the request-record target: records made from a readable list.
set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/seeds/requestRecord.txt)
set(tool ${CMAKE_CURRENT_SOURCE_DIR}/tools/make-request-records.py)
add_custom_command(OUTPUT ${QEX_FUZZ_GEN_CORPUS}/requestRecord/record-00
  COMMAND ${Python3_EXECUTABLE} ${tool} ${seeds} ${QEX_FUZZ_GEN_CORPUS}/requestRecord
  DEPENDS ${seeds} ${tool} VERBATIM)
add_custom_target(request_record_fuzz_seeds ALL DEPENDS ${QEX_FUZZ_GEN_CORPUS}/requestRecord/record-00)
