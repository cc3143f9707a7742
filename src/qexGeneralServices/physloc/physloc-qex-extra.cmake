# The platform interfaces fill the records of the physical-location
# libraries, so libqex sees their C header. The libraries themselves are
# opened with dlopen by bare file name and never linked. physloc/ is added
# after src/, hence the folder rather than the physloc_headers target.
target_include_directories(qex PRIVATE ${CMAKE_SOURCE_DIR}/physloc/include)
