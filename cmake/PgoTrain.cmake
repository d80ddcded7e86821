# Makes the profile for the optimised build (run by cmake -P from Optimize.cmake): builds the
# instrumented engine in BUILD_DIR, runs it on TRAINING and leaves the counts in DATA_DIR.
# Whatever fails, the main build goes on: without counts it is the plain optimised build, and
# this says so.

function(pgo_fall_back AReason)
  message(WARNING "Kestrune: no profile (${AReason}); the engine is built without profile-guided "
                  "optimisation. Configure with -DKESTRUNE_PGO=OFF to skip this step.")
  file(REMOVE_RECURSE ${DATA_DIR})
  file(MAKE_DIRECTORY ${DATA_DIR})
  file(TOUCH ${STAMP})
endfunction()

execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR} -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${COMPILER} -DCMAKE_BUILD_TYPE=Release
    -DKESTRUNE_TESTS=OFF -DKESTRUNE_PGO=OFF -DKESTRUNE_LTO=OFF -DKESTRUNE_PGO_GENERATE=${DATA_DIR}
  OUTPUT_QUIET RESULT_VARIABLE Status)
if(NOT Status EQUAL 0)
  pgo_fall_back("the instrumented build could not be configured")
  return()
endif()
# The calling make's job server is out of reach here; the instrumented build takes the machine's
# processors itself (the main build has little else to do meanwhile).
unset(ENV{MAKEFLAGS})
unset(ENV{MFLAGS})
cmake_host_system_information(RESULT Processors QUERY NUMBER_OF_LOGICAL_CORES)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target kestrune --parallel ${Processors}
  OUTPUT_QUIET RESULT_VARIABLE Status)
if(NOT Status EQUAL 0)
  pgo_fall_back("the instrumented build failed")
  return()
endif()

# Counts of an earlier run would add up with this one's.
file(REMOVE_RECURSE ${DATA_DIR})
file(MAKE_DIRECTORY ${DATA_DIR})
execute_process(COMMAND ${BUILD_DIR}/kestrune INPUT_FILE ${TRAINING}
  OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE Status)
file(GLOB_RECURSE Counts ${DATA_DIR}/*.gcda)
if(NOT Status EQUAL 0 OR NOT Counts)
  pgo_fall_back("the training run failed")
  return()
endif()
file(TOUCH ${STAMP})
