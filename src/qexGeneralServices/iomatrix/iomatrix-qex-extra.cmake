# The I/O-matrix data file is built from its readable source by a small
# generator, which also writes the header that compiles the file's integrity
# value into libqex, so the file and the check always agree.
set(QEX_IOMATRIX_SOURCE ${CMAKE_SOURCE_DIR}/plugins/iomatrix/data/qexIOMatrix.tsv)
set(QEX_IOMATRIX_GEN_DIR ${CMAKE_BINARY_DIR}/gen/iomatrix)
set(QEX_IOMATRIX_DB ${QEX_IOMATRIX_GEN_DIR}/qexIOMatrix.db)
set(QEX_IOMATRIX_HEADER ${QEX_IOMATRIX_GEN_DIR}/include/qexIOMatrixIntegrity.h)
set(QEX_IOMATRIX_SIM_DB ${QEX_SIM_GEN_DIR}/default/root/opt/ozrqex/data/qexIOMatrix.db)

add_executable(qexIOMatrixGen
  ${CMAKE_SOURCE_DIR}/plugins/iomatrix/tools/qexIOMatrixGen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/customHash.cpp)
qex_target_defaults(qexIOMatrixGen)
target_include_directories(qexIOMatrixGen PRIVATE ${CMAKE_CURRENT_LIST_DIR})
set_target_properties(qexIOMatrixGen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QEX_IOMATRIX_GEN_DIR})

add_custom_command(
  OUTPUT ${QEX_IOMATRIX_DB} ${QEX_IOMATRIX_HEADER}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QEX_IOMATRIX_GEN_DIR}/include
  COMMAND qexIOMatrixGen ${QEX_IOMATRIX_SOURCE} ${QEX_IOMATRIX_DB} ${QEX_IOMATRIX_HEADER}
  DEPENDS qexIOMatrixGen ${QEX_IOMATRIX_SOURCE}
  COMMENT "Building the I/O-matrix data file"
  VERBATIM)

# The default scenario carries the same file where the product reads it.
add_custom_command(
  OUTPUT ${QEX_IOMATRIX_SIM_DB}
  COMMAND ${CMAKE_COMMAND} -E copy ${QEX_IOMATRIX_DB} ${QEX_IOMATRIX_SIM_DB}
  DEPENDS ${QEX_IOMATRIX_DB}
  VERBATIM)
add_custom_target(qex_iomatrix_data DEPENDS ${QEX_IOMATRIX_DB} ${QEX_IOMATRIX_HEADER} ${QEX_IOMATRIX_SIM_DB})
add_dependencies(qex_sim_fixtures qex_iomatrix_data)

target_sources(qex PRIVATE ${QEX_IOMATRIX_HEADER})
target_include_directories(qex PUBLIC ${QEX_IOMATRIX_GEN_DIR}/include)
add_dependencies(qex qex_iomatrix_data)

install(FILES ${QEX_IOMATRIX_DB} DESTINATION data)
