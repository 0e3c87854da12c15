# Sanitizers apply to every target of the build, ours and the test helpers alike,
# so that the instrumented code never calls into an uninstrumented copy of itself.
if(QF_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
