# Link-time and profile-guided optimisation of the Release build.
#
# KESTRUNE_LTO optimises the whole program at link time. KESTRUNE_PGO (off unless asked for)
# first builds an instrumented engine in <build>/pgo, runs it on cmake/pgo_training.uci (the
# bench and two perfts) and then compiles the engine with the profile that run wrote; the
# profile is made again whenever a source of the engine changes. The engine built with profiles
# behaves exactly as without them; only the code's layout and inlining differ. Debug, sanitizer,
# fuzz and portable builds use neither. When the compiler cannot do either, the configure step
# says so and the plain optimised build follows.

option(KESTRUNE_LTO "Link-time optimisation in Release builds" ON)
# Off by default: with GCC 12 here the profiled build was no faster than link-time optimisation
# alone (perft 4% faster, search 3% slower, both within the noise of a shared machine).
option(KESTRUNE_PGO "Profile-guided optimisation in Release builds (GCC)" OFF)
# Set only in the instrumented build made for the profile: the folder its runs write into.
set(KESTRUNE_PGO_GENERATE "" CACHE PATH "Internal: instrumented build writing its profile here")
mark_as_advanced(KESTRUNE_PGO_GENERATE)

set(KESTRUNE_OPTIMISED_BUILD OFF)
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND KESTRUNE_SANITIZE STREQUAL "" AND NOT KESTRUNE_FUZZ
   AND NOT KESTRUNE_PORTABLE)
  set(KESTRUNE_OPTIMISED_BUILD ON)
endif()

if(KESTRUNE_OPTIMISED_BUILD AND KESTRUNE_LTO AND KESTRUNE_PGO_GENERATE STREQUAL "")
  include(CheckIPOSupported)
  check_ipo_supported(RESULT KESTRUNE_IPO_OK OUTPUT KESTRUNE_IPO_ERROR LANGUAGES CXX)
  if(KESTRUNE_IPO_OK)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
    # GCC 12 inlines std::vector::resize across files at link time and then warns about a
    # memset size that cannot occur (the book loader); the compile-time check stays on.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_link_options(kestrune_options INTERFACE -Wno-stringop-overflow)
    endif()
    message(STATUS "Kestrune: link-time optimisation ON")
  else()
    message(STATUS "Kestrune: link-time optimisation not available, built without it")
  endif()
endif()

# The engine binary carries its own C++ runtime: fewer libraries to load and relocate at every
# start, which a GUI waits for (GCC and Clang; the test program keeps the shared one gtest uses).
if(KESTRUNE_OPTIMISED_BUILD AND KESTRUNE_PGO_GENERATE STREQUAL ""
   AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL
    target_link_options kestrune PRIVATE -static-libstdc++ -static-libgcc)
endif()

# GCC 11 and later can keep the profile's file names relative to the build folder, so that the
# instrumented build in its own folder writes what the main build reads.
set(KESTRUNE_PGO_FLAGS_OK OFF)
if(KESTRUNE_OPTIMISED_BUILD AND (KESTRUNE_PGO OR NOT KESTRUNE_PGO_GENERATE STREQUAL ""))
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 11)
    include(CheckCXXCompilerFlag)
    check_cxx_compiler_flag("-fprofile-use -fprofile-partial-training -fprofile-prefix-path=${CMAKE_BINARY_DIR}"
      KESTRUNE_CXX_HAS_PGO)
    set(KESTRUNE_PGO_FLAGS_OK ${KESTRUNE_CXX_HAS_PGO})
  endif()
endif()

if(NOT KESTRUNE_PGO_GENERATE STREQUAL "")
  # The instrumented build: every object counts its branches into the given folder.
  if(NOT KESTRUNE_PGO_FLAGS_OK)
    message(FATAL_ERROR "the compiler cannot build an instrumented engine")
  endif()
  set(KestruneProfileFlags
    -fprofile-generate=${KESTRUNE_PGO_GENERATE} -fprofile-prefix-path=${CMAKE_BINARY_DIR})
  target_compile_options(kestrune_options INTERFACE ${KestruneProfileFlags})
  target_link_options(kestrune_options INTERFACE ${KestruneProfileFlags})
elseif(KESTRUNE_OPTIMISED_BUILD AND KESTRUNE_PGO AND NOT KESTRUNE_PGO_FLAGS_OK)
  message(STATUS "Kestrune: profile-guided optimisation needs GCC 11 or later; built without it")
elseif(KESTRUNE_OPTIMISED_BUILD AND KESTRUNE_PGO)
  message(STATUS "Kestrune: profile-guided optimisation ON (profile from <build>/pgo)")
  set(KestrunePgoFolder ${CMAKE_BINARY_DIR}/pgo)
  set(KestrunePgoData ${KestrunePgoFolder}/data)
  set(KestrunePgoStamp ${KestrunePgoFolder}/profile.stamp)
  # Functions the training never ran stay optimised for speed; test sources have no profile;
  # the helper threads' counts may be slightly off. A source edited while the profile was being
  # made gets a warning and no profile for the functions that changed.
  target_compile_options(kestrune_options INTERFACE
    -fprofile-use=${KestrunePgoData} -fprofile-prefix-path=${CMAKE_BINARY_DIR}
    -fprofile-partial-training -fprofile-correction -Wno-missing-profile
    -Wno-error=coverage-mismatch
    # The bench dominates the counts; without this the perft code counts as cold and is
    # compiled for size (perft then ran 29% slower than without a profile).
    --param=hot-bb-count-ws-permille=1000)

  file(GLOB_RECURSE KestruneEngineFiles CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/engine/*.cpp ${CMAKE_SOURCE_DIR}/engine/*.h
    ${CMAKE_SOURCE_DIR}/engine/*CMakeLists.txt)
  add_custom_command(OUTPUT ${KestrunePgoStamp}
    COMMAND ${CMAKE_COMMAND}
      -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DBUILD_DIR=${KestrunePgoFolder}/build
      -DDATA_DIR=${KestrunePgoData} -DSTAMP=${KestrunePgoStamp}
      -DGENERATOR=${CMAKE_GENERATOR} -DCOMPILER=${CMAKE_CXX_COMPILER}
      -DTRAINING=${CMAKE_SOURCE_DIR}/cmake/pgo_training.uci
      -P ${CMAKE_SOURCE_DIR}/cmake/PgoTrain.cmake
    DEPENDS ${KestruneEngineFiles} ${CMAKE_SOURCE_DIR}/cmake/PgoTrain.cmake
      ${CMAKE_SOURCE_DIR}/cmake/pgo_training.uci ${CMAKE_SOURCE_DIR}/cmake/Optimize.cmake
      ${CMAKE_SOURCE_DIR}/CMakeLists.txt
    COMMENT "Profiling an instrumented engine for the optimised build"
    VERBATIM)
  add_custom_target(kestrune_profile DEPENDS ${KestrunePgoStamp})

  # Every engine object is compiled again when the profile changes. Called at the end of the
  # top folder, when the engine's targets exist.
  function(kestrune_use_profile)
    foreach(Target kestrune kestrune_platform kestrune_chess kestrune_search kestrune_book
                   kestrune_threads kestrune_frontend)
      get_target_property(Sources ${Target} SOURCES)
      get_target_property(Folder ${Target} SOURCE_DIR)
      set(Paths)
      foreach(Source ${Sources})
        cmake_path(ABSOLUTE_PATH Source BASE_DIRECTORY ${Folder} OUTPUT_VARIABLE Path)
        list(APPEND Paths ${Path})
      endforeach()
      set_property(SOURCE ${Paths} TARGET_DIRECTORY ${Target}
        APPEND PROPERTY OBJECT_DEPENDS ${KestrunePgoStamp})
      add_dependencies(${Target} kestrune_profile)
    endforeach()
  endfunction()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kestrune_use_profile)
endif()
