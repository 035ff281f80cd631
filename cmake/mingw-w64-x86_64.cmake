# Cross build of the Windows program with Debian's mingw-w64 (g++-mingw-w64-x86-64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VIZO_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${VIZO_MINGW_PREFIX}-gcc-posix ${VIZO_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${VIZO_MINGW_PREFIX}-g++-posix ${VIZO_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${VIZO_MINGW_PREFIX}-windres REQUIRED)
set(CMAKE_FIND_ROOT_PATH /usr/${VIZO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Release builds carry debug information too: the build moves Vizo.exe's into
# Vizo.debug beside it, so that the exe that ships is small and a crash in it
# can still be read.
set(CMAKE_C_FLAGS_RELEASE_INIT "-O3 -DNDEBUG -g")
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-O3 -DNDEBUG -g")
