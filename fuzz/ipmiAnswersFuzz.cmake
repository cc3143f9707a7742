# Seeds of the IPMI-answers target: inputs made from a readable list.
set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/seeds/ipmiAnswers.txt)
set(tool ${CMAKE_CURRENT_SOURCE_DIR}/tools/make-ipmi-answers.py)
add_custom_command(OUTPUT ${QEX_FUZZ_GEN_CORPUS}/ipmiAnswers/answers-00
  COMMAND ${Python3_EXECUTABLE} ${tool} ${seeds} ${QEX_FUZZ_GEN_CORPUS}/ipmiAnswers
  DEPENDS ${seeds} ${tool} VERBATIM)
add_custom_target(ipmi_answers_fuzz_seeds ALL DEPENDS ${QEX_FUZZ_GEN_CORPUS}/ipmiAnswers/answers-00)
