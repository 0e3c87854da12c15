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

# qf_test(<name> SOURCES ... LIBS ... [QT_MAIN] [LABELS ...] [TIMEOUT seconds])
# A GoogleTest executable registered with CTest case by case. Every test runs
# with a private temporary home (see tests/support/temp_home.h). QT_MAIN runs
# the tests inside a QApplication (offscreen unless QT_QPA_PLATFORM says
# otherwise) whose event loop drives the main queue.
function(qf_test name)
  cmake_parse_arguments(ARG "QT_MAIN" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  if(ARG_QT_MAIN)
    set(test_main qf_qt_test_main)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
  else()
    set(test_main qf_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${test_main} qf_test_support GTest::gtest GTest::gmock)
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
# the input files in bench/data). SHARED_MAIN links bench/bench_main.cpp's main(),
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

# qf_forbid_links(TARGETS ... FORBIDDEN <regex>)
# Stops the configuration when one of the targets links, directly or through
# any library it links, a target whose name matches the regex. The core
# libraries use it to keep the interface toolkit out of their link graph.
function(qf_forbid_links)
  cmake_parse_arguments(ARG "" "FORBIDDEN" "TARGETS" ${ARGN})
  foreach(root ${ARG_TARGETS})
    set(pending ${root})
    set(seen "")
    while(pending)
      list(POP_FRONT pending current)
      if(current IN_LIST seen OR NOT TARGET ${current})
        continue()
      endif()
      list(APPEND seen ${current})
      get_target_property(type ${current} TYPE)
      set(links "")
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(direct ${current} LINK_LIBRARIES)
        if(direct)
          list(APPEND links ${direct})
        endif()
      endif()
      get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
      if(interface)
        list(APPEND links ${interface})
      endif()
      foreach(link ${links})
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
        if(link MATCHES "${ARG_FORBIDDEN}")
          message(FATAL_ERROR "${root} must not link ${link} (through ${current})")
        endif()
        list(APPEND pending ${link})
      endforeach()
    endwhile()
  endforeach()
endfunction()
