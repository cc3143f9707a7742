# Shared compile settings for the project's own targets.

set(QEX_WARNINGS -Wall -Wextra -Werror -Wformat=2 -Wformat-security)

if(QEX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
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
