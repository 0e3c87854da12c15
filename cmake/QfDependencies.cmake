# Every library comes from a Debian package (see tools/debian-packages);
# nothing is downloaded at build time.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

if(QF_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(QF_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# The desktop side: Qt 6 and libmpv. Only the interface libraries
# (src/platform/qt, src/window, src/app) link them; see qf_forbid_qt below.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Svg Xml DBus OpenGL OpenGLWidgets)
pkg_check_modules(MPV REQUIRED IMPORTED_TARGET mpv)
