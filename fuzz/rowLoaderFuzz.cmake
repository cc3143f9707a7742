# Seeds of the row loader and the data-file reader: the I/O matrix source
# and the integrity-checked file generated from it.
add_dependencies(rowLoaderFuzz iocatalog)
add_custom_target(iomatrix_fuzz_seeds ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QEX_FUZZ_GEN_CORPUS}/rowLoader ${QEX_FUZZ_GEN_CORPUS}/secureFile
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/plugins/iomatrix/data/qexIOMatrix.tsv
          ${QEX_FUZZ_GEN_CORPUS}/rowLoader/qexIOMatrix.tsv
  COMMAND ${CMAKE_COMMAND} -E copy ${QEX_SIM_GEN_DIR}/default/root/opt/ozrqex/data/qexIOMatrix.db
          ${QEX_FUZZ_GEN_CORPUS}/secureFile/qexIOMatrix.db
  VERBATIM)
add_dependencies(iomatrix_fuzz_seeds qex_sim_fixtures)
