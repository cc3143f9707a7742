# The core library calls the ESXi string helpers of libnicmgmt.so.0; on the
# build machine the project's stand-in (sim/nicmgmt) provides them.
target_link_libraries(qex PUBLIC nicmgmt)
