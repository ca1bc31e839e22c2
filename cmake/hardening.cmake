# Debian's hardening for every program, as dpkg-buildflags gives it with hardening=+all (position-independent
# executables are already the compilers' default there). Fortification needs optimisation, and the
# sanitizers replace the functions it checks.
add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
if(NOT QV_SANITIZE AND NOT QV_FUZZ)
  add_compile_options($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>)
endif()
add_link_options(LINKER:-z,relro LINKER:-z,now)
