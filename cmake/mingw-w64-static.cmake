# Read after CMake's Windows platform files (CMAKE_USER_MAKE_RULES_OVERRIDE of
# cmake/mingw-w64.cmake), which would put import libraries (.dll.a) first:
# static archives only, so that zlib does not become zlib1.dll.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
