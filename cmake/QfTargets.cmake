# Helpers that give every target of our own the same compile settings.

# Warnings are errors on our own targets only; third-party headers are included
# as system headers, so their warnings never stop the build.
# GCC 12's -Wrestrict and -Wmaybe-uninitialized report false positives inside
# libstdc++ (std::string, std::variant) once the optimiser inlines it; they
# stay visible as warnings but do not stop an optimised build.
function(qf_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wconversion -Werror
    $<$<CXX_COMPILER_ID:GNU>:-Wno-error=restrict -Wno-error=maybe-uninitialized>)
endfunction()

# qf_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A static library whose includes are rooted at src/.
function(qf_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  qf_warnings(${name})
endfunction()

# qf_test(<name> SOURCES ... LIBS ... [LABELS ...] [TIMEOUT seconds])
# A GoogleTest executable registered with CTest case by case. Every test runs
# with a private temporary home (see tests/support/temp_home.h).
function(qf_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} qf_test_main qf_test_support GTest::gtest GTest::gmock)
  qf_warnings(${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(properties TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# qf_bench(<name> SOURCES ... LIBS ... [SHARED_MAIN])
# A benchmark executable with the shared test helpers (the temporary home,
# the shared data folder). SHARED_MAIN links bench/bench_main.cpp's main(),
# which runs the benchmarks inside a private temporary home.
function(qf_bench name)
  cmake_parse_arguments(ARG "SHARED_MAIN" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/bench ${PROJECT_SOURCE_DIR}/tests)
  if(ARG_SHARED_MAIN)
    target_link_libraries(${name} PRIVATE qf_bench_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} qf_test_support benchmark::benchmark)
  qf_warnings(${name})
endfunction()
