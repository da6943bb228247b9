# The Windows build's dependencies. Debian carries mingw-w64 builds of neither GoogleTest nor
# the header-only libraries' package files, so they are taken from what the Linux packages
# install: GoogleTest from its sources (/usr/src/googletest), CLI11 and nlohmann-json as
# headers (only their own folders, never the host's /usr/include as a whole).
# __USE_MINGW_ANSI_STDIO: the C99 printf family (%zu, %lld) rather than the system's older one.
add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0601 __USE_MINGW_ANSI_STDIO=1)
set(ZLIB_USE_STATIC_LIBS ON)  # the programs carry everything they need

set(HALVEX_HOST_HEADERS "${CMAKE_BINARY_DIR}/host-headers")
foreach(folder CLI nlohmann)
  if(NOT EXISTS "/usr/include/${folder}")
    message(FATAL_ERROR "/usr/include/${folder} is missing: install the Linux package of its library")
  endif()
  file(MAKE_DIRECTORY "${HALVEX_HOST_HEADERS}")
  file(CREATE_LINK "/usr/include/${folder}" "${HALVEX_HOST_HEADERS}/${folder}" SYMBOLIC)
endforeach()
add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE "${HALVEX_HOST_HEADERS}")
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${HALVEX_HOST_HEADERS}")
set(CLI11_FOUND TRUE)
set(nlohmann_json_FOUND TRUE)

if(HALVEX_BUILD_TESTS)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
  foreach(lib gtest gtest_main gmock)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
endif()
