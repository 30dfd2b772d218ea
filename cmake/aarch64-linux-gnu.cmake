# Cross-building for arm64 on Debian: the cross compiler, the arm64
# libraries that multiarch puts beside this machine's, and qemu's user-mode
# emulator to run what is built (the tests, and the programs they start).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(BOSKA_TRIPLET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${BOSKA_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${BOSKA_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${BOSKA_TRIPLET})
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${BOSKA_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
# GCC notes where the arm64 calling convention of a structure changed
# between its own versions; nothing here crosses between compilers.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
