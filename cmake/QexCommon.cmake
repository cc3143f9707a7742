# Shared compile settings for the project's own targets.

set(QEX_WARNINGS -Wall -Wextra -Werror -Wformat=2 -Wformat-security)

if(QEX_FUZZ)
  # The fuzz configuration: the product carries the fuzzer's coverage
  # instrumentation and both sanitizers; only the targets link libFuzzer.
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QEX_FUZZ needs clang (-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)")
  endif()
  add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(QEX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(QEX_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # g++ warns that ThreadSanitizer does not see std::atomic_thread_fence;
    # with warnings as errors that would stop the build.
    add_compile_options(-Wno-tsan)
  endif()
endif()

# qex_target_defaults(<target>): warnings as errors on project code.
function(qex_target_defaults target)
  target_compile_options(${target} PRIVATE ${QEX_WARNINGS})
endfunction()

# qex_collect_include_dirs(<out-var> <root>): every folder below <root> that
# holds a header, so units include each other by bare file name.
function(qex_collect_include_dirs out root)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${root}/*.h ${root}/*.hpp)
  set(dirs ${root})
  foreach(h ${headers})
    get_filename_component(d ${h} DIRECTORY)
    list(APPEND dirs ${d})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  set(${out} ${dirs} PARENT_SCOPE)
endfunction()
