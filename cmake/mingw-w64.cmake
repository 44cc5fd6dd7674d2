# Cross-build for 64-bit Windows with Debian's mingw-w64 (POSIX threads variant:
# std::thread and std::mutex need it). Executables link the C and C++ runtimes
# statically and import only Windows' own DLLs. Tests run under Wine.
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DVANTIQO_WINDOWS_DEPS=PREFIX ...
#
# PREFIX is the folder scripts/windows-deps prints (its libraries are found
# there first, then in mingw-w64's own folder, never on the build machine).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VANTIQO_MINGW_TRIPLET x86_64-w64-mingw32)

# The -posix names: the unsuffixed ones follow an alternative that may select
# the win32 threads variant.
set(CMAKE_C_COMPILER ${VANTIQO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VANTIQO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VANTIQO_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${VANTIQO_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VANTIQO_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT DEFINED VANTIQO_WINDOWS_DEPS AND DEFINED ENV{VANTIQO_WINDOWS_DEPS})
  set(VANTIQO_WINDOWS_DEPS "$ENV{VANTIQO_WINDOWS_DEPS}")
endif()
set(VANTIQO_WINDOWS_DEPS "${VANTIQO_WINDOWS_DEPS}"
    CACHE PATH "Prefix of the Windows libraries built by scripts/windows-deps")
# try_compile projects read this file again and need the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VANTIQO_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${VANTIQO_MINGW_TRIPLET})
if(VANTIQO_WINDOWS_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${VANTIQO_WINDOWS_DEPS}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives only: mingw-w64's zlib also ships an import library.
set(CMAKE_USER_MAKE_RULES_OVERRIDE "${CMAKE_CURRENT_LIST_DIR}/mingw-w64-static.cmake")
set(OPENSSL_USE_STATIC_LIBS TRUE)
set(ZLIB_USE_STATIC_LIBS TRUE)

# pkg-config must see the prefix's and mingw-w64's .pc files, not the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "${VANTIQO_WINDOWS_DEPS}/lib/pkgconfig:/usr/${VANTIQO_MINGW_TRIPLET}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(PKG_CONFIG_ARGN --static)

# One section per function and datum, and the linker drops the sections nothing
# reaches: a static executable carries only the parts of its libraries it uses
# (scripts/windows-deps compiles the libraries the same way).
set(CMAKE_C_FLAGS_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--gc-sections")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -Wl,--gc-sections")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -Wl,--gc-sections")

# Test programs and other target executables run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run")
