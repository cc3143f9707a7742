# Seeds of the client's reply target: replies made from a readable list.
set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/seeds/cliReply.txt)
set(tool ${CMAKE_CURRENT_SOURCE_DIR}/tools/make-cli-replies.py)
add_custom_command(OUTPUT ${QEX_FUZZ_GEN_CORPUS}/cliReply/reply-00
  COMMAND ${Python3_EXECUTABLE} ${tool} ${seeds} ${QEX_FUZZ_GEN_CORPUS}/cliReply
  DEPENDS ${seeds} ${tool} VERBATIM)
add_custom_target(cli_reply_fuzz_seeds ALL DEPENDS ${QEX_FUZZ_GEN_CORPUS}/cliReply/reply-00)
