# What `cmake --install` puts where (see the README's packager section):
#   <prefix>/bin/quillframe                                          the application
#   <prefix>/share/applications/com.brindlewick.quillframe.desktop   its desktop entry
# Included after src/, so that the application target exists when it is built.
include(GNUInstallDirs)

if(TARGET quillframe)
  install(TARGETS quillframe RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/resources/com.brindlewick.quillframe.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
