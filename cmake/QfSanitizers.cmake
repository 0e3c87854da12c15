# Sanitizers apply to every target of the build, ours and the test helpers alike,
# so that the instrumented code never calls into an uninstrumented copy of itself.
#   QF_SANITIZE=ON      AddressSanitizer and UndefinedBehaviorSanitizer
#   QF_SANITIZE=thread  ThreadSanitizer (the libraries of the system stay
#                       uninstrumented; tests/tsan.supp has it ignore what
#                       FFmpeg, cpp-httplib, Qt, GLib and D-Bus do themselves)
#   QF_FUZZ=ON          libFuzzer targets (clang only) under AddressSanitizer
#                       and UndefinedBehaviorSanitizer; see fuzz/README.md
if(QF_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QF_FUZZ needs clang (CC=clang CXX=clang++), not ${CMAKE_CXX_COMPILER_ID}")
  endif()
  if(QF_SANITIZE)
    message(FATAL_ERROR "QF_FUZZ brings its own sanitizers; leave QF_SANITIZE off")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(QF_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(QF_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
