# Shared part of the mingw-w64 toolchain files: they set CMAKE_SYSTEM_PROCESSOR
# and SARVO_MINGW_TRIPLE, then include this. The posix thread model is needed
# for std::thread.
set(CMAKE_SYSTEM_NAME Windows)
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
