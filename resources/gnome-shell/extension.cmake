# Writes GNOME Shell's extension into Folder for the shell generation of
# Shell (its major version), starting the wallpaper program Program:
#   cmake -DFolder=… -DShell=… -DProgram=… -DUuid=… -P extension.cmake
# Shells before 45 load an extension as a script, later ones as a module;
# the wallpaper's code is the same for both.
set(here ${CMAKE_CURRENT_LIST_DIR})
if(Shell LESS 45)
  set(generation 43)
  set(BOSKA_SHELL_VERSIONS "\"43\", \"44\"")
else()
  set(generation 45)
  set(BOSKA_SHELL_VERSIONS "\"45\", \"46\", \"47\", \"48\"")
endif()
set(BOSKA_SCREENSAVER ${Program})
set(BOSKA_GNOME_SHELL_EXTENSION ${Uuid})
file(READ ${here}/wallpaper.js wallpaper)
string(CONFIGURE "${wallpaper}" BOSKA_WALLPAPER @ONLY)
configure_file(${here}/shell-${generation}.js ${Folder}/extension.js @ONLY)
configure_file(${here}/metadata.json.in ${Folder}/metadata.json @ONLY)
