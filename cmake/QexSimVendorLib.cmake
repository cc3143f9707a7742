# Stand-ins of the vendor libraries build into build/sim/lib, never beside
# libqex, so a host without a library can be simulated; assemble-host.sh
# copies them into a host's lib/ (sim/tools/vendor-libs.tsv says which
# device file brings which library).
set(QEX_SIM_LIB_DIR ${CMAKE_BINARY_DIR}/sim/lib CACHE INTERNAL "")

# qex_sim_vendor_library(NAME <target> FILE <library file name> SOURCES <files...>
#                        [VARIANT <name>] [DEFINITIONS <defs...>] [INCLUDES <dirs...>] [LIBS <libs...>])
# A variant (e.g. one lacking an entry point) lands in build/sim/lib/<name>/<file>.
function(qex_sim_vendor_library)
  cmake_parse_arguments(V "" "NAME;FILE;VARIANT" "SOURCES;DEFINITIONS;INCLUDES;LIBS" ${ARGN})
  set(dir ${QEX_SIM_LIB_DIR})
  if(V_VARIANT)
    set(dir ${QEX_SIM_LIB_DIR}/${V_VARIANT})
  endif()
  add_library(${V_NAME} SHARED ${V_SOURCES})
  qex_target_defaults(${V_NAME})
  target_compile_definitions(${V_NAME} PRIVATE ${V_DEFINITIONS})
  target_include_directories(${V_NAME} PRIVATE ${V_INCLUDES} ${CMAKE_SOURCE_DIR}/sim/common)
  target_link_libraries(${V_NAME} PRIVATE ${V_LIBS})
  set_target_properties(${V_NAME} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${dir} OUTPUT_NAME ${V_FILE}
                        PREFIX "" SUFFIX "")
  add_dependencies(qex_sim_fixtures ${V_NAME})
endfunction()
