# Seeds of the drive-answers target: inputs made from a readable list.
set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/seeds/driveAnswers.txt)
set(tool ${CMAKE_CURRENT_SOURCE_DIR}/tools/make-drive-answers.py)
add_custom_command(OUTPUT ${QEX_FUZZ_GEN_CORPUS}/driveAnswers/answers-00
  COMMAND ${Python3_EXECUTABLE} ${tool} ${seeds} ${QEX_FUZZ_GEN_CORPUS}/driveAnswers
  DEPENDS ${seeds} ${tool} VERBATIM)
add_custom_target(drive_answers_fuzz_seeds ALL DEPENDS ${QEX_FUZZ_GEN_CORPUS}/driveAnswers/answers-00)
