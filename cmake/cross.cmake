# Cross builds for Debian's other architectures, with Debian's cross
# toolchains (crossbuild-essential-ARCH) and multiarch libraries
# (libf2c2-dev:ARCH): `make test-cross ARCH=arm64`.
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/cross.cmake -DMAGLIM_DEB_ARCH=ARCH
#
# ARCH is arm64, armhf or i386. Foreign programs run under qemu-user (no
# binfmt handler is assumed): ctest and the tests that start maglim use
# CMAKE_CROSSCOMPILING_EMULATOR. i386 runs natively.
#
# The emulator takes the ARCH libraries that libf2c2:ARCH brings
# (libc6:ARCH, in the multiarch directories), not the cross toolchain's
# copy under /usr/GNU_TYPE with -L: under Debian 12's qemu 7.2 that older
# libc spins for ever in fork, and the tests fork.
if(NOT MAGLIM_DEB_ARCH)
  message(FATAL_ERROR "cross.cmake needs -DMAGLIM_DEB_ARCH=arm64, armhf or i386")
endif()

# try_compile projects read this file too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MAGLIM_DEB_ARCH)

set(CMAKE_SYSTEM_NAME Linux)
if(MAGLIM_DEB_ARCH STREQUAL "arm64")
  set(CMAKE_SYSTEM_PROCESSOR aarch64)
  set(gnu_type aarch64-linux-gnu)
  set(multiarch aarch64-linux-gnu)
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
elseif(MAGLIM_DEB_ARCH STREQUAL "armhf")
  set(CMAKE_SYSTEM_PROCESSOR arm)
  set(gnu_type arm-linux-gnueabihf)
  set(multiarch arm-linux-gnueabihf)
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm-static)
elseif(MAGLIM_DEB_ARCH STREQUAL "i386")
  set(CMAKE_SYSTEM_PROCESSOR i686)
  set(gnu_type i686-linux-gnu)
  set(multiarch i386-linux-gnu)
  # x87 arithmetic rounds to 64 bits of mantissa and a wider exponent, so
  # results would differ from every other architecture's in the last digit,
  # in subnormals and where a double overflows. SSE2 rounds each operation
  # to a double, as IEEE 754 and the model want; it needs a Pentium 4 or
  # later.
  set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
else()
  message(FATAL_ERROR "no cross build for ${MAGLIM_DEB_ARCH}: arm64, armhf or i386")
endif()

set(CMAKE_CXX_COMPILER ${gnu_type}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${multiarch})
