# Debian's hardening flags, as `dpkg-buildflags` gives them with hardening=+all, in every build
# type: the stack protector, format strings checked, fortified library calls, full RELRO with
# immediate binding, and position-independent executables. The package and scripts/build.sh
# build RelWithDebInfo; a Debug build keeps all of it but the fortified calls.
option(ZENTROVA_HARDENING "Build with Debian's hardening flags" ON)
if(ZENTROVA_HARDENING)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  # _FORTIFY_SOURCE needs optimisation (glibc warns without it, an error under -Werror), and it
  # clashes with AddressSanitizer, which checks those calls itself. A compiler that defines it
  # already must not make the definition a redefinition.
  if(NOT ZENTROVA_SANITIZE)
    set(zentrova_optimised "$<CONFIG:RelWithDebInfo,Release,MinSizeRel>")
    add_compile_options("$<${zentrova_optimised}:-U_FORTIFY_SOURCE>"
                        "$<${zentrova_optimised}:-D_FORTIFY_SOURCE=2>")
  endif()
  add_link_options(-Wl,-z,relro -Wl,-z,now)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
