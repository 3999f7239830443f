# The hardening that Debian's dpkg-buildflags gives with DEB_BUILD_MAINT_OPTIONS=hardening=+all:
# fortified library calls (where the code is optimised, as _FORTIFY_SOURCE needs), the
# stack protector, format checks, position-independent executables, and a relocation
# table that is read-only and resolved at start (relro, now).
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_compile_options(
  -fstack-protector-strong
  -Wformat
  -Werror=format-security
  "$<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>"
)
add_link_options(-Wl,-z,relro -Wl,-z,now)
