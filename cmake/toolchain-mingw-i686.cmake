# Cross-build for 32-bit Windows with Debian's mingw-w64 compilers.
# The posix thread model is needed for std::thread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(SARVO_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${SARVO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SARVO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${SARVO_MINGW_TRIPLE}-windres)

# Look for headers and libraries in the mingw-w64 sysroot only; programs
# (the build tools) still come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${SARVO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
