# What the tests and the live measurement share: helper processes started
# and bounded, X servers, compositors and desktops started and read back.
if(NOT TARGET boska_test_support)
  set(support ${CMAKE_CURRENT_LIST_DIR})
  add_library(boska_test_support STATIC ${support}/process.cpp ${support}/window/x_display.cpp
              ${support}/window/compositors.cpp ${support}/window/desktop_sessions.cpp
              ${support}/window/gnome_shell.cpp)
  target_include_directories(boska_test_support PUBLIC ${support} ${support}/window)
  target_link_libraries(boska_test_support PUBLIC PkgConfig::X11 PkgConfig::XRANDR
                        PkgConfig::CAIRO)
  target_compile_definitions(boska_test_support PRIVATE BOSKA_BUILD_DIR="${PROJECT_BINARY_DIR}"
                             BOSKA_SCREENSAVER_PATH="$<TARGET_FILE:boska-screensaver>")
  # Built for another processor, the programs that the tests start run
  # under its emulator.
  if(CMAKE_CROSSCOMPILING)
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
    target_compile_definitions(boska_test_support PRIVATE BOSKA_EMULATOR="${emulator}")
  endif()
endif()
