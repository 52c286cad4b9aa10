# Debian's hardening flags, as dpkg-buildflags gives them with every hardening feature on
# (fortified C library calls, the stack protector, format checks, relocations read-only and
# bound at start), for everything the main build compiles and links, so that the packaged
# programs carry them. Only the hardening flags are taken: the build type keeps its own
# optimisation and debug information. Only in an optimised build (fortified calls need
# optimisation), and never in the sanitizer and fuzz builds (fortified calls bypass the
# sanitizers' own checks): the root CMakeLists.txt includes this for the whole build only.
option(KR7_DEBIAN_HARDENING "Compile and link with Debian's hardening flags (dpkg-buildflags)" ON)
find_program(KR7_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT KR7_DEBIAN_HARDENING)
  return()
endif()
if(NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  message(STATUS "Hardening flags: none in a build type without optimisation "
                 "(\"${CMAKE_BUILD_TYPE}\"; the package is built with Release)")
  return()
endif()
if(NOT KR7_DPKG_BUILDFLAGS)
  message(STATUS "Hardening flags: none (no dpkg-buildflags, Debian package dpkg-dev)")
  return()
endif()
set(kr7_hardening_compile)
set(kr7_hardening_link)
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${KR7_DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  foreach(flag IN LISTS flags)
    if(flag MATCHES "^(-D_FORTIFY_SOURCE=|-fstack-protector|-fstack-clash-protection|-fcf-protection|-Wformat|-Werror=format-security)")
      list(APPEND kr7_hardening_compile ${flag})
    elseif(flag MATCHES "^-Wl,-z,")
      list(APPEND kr7_hardening_link ${flag})
    endif()
  endforeach()
endforeach()
add_compile_options(${kr7_hardening_compile})
add_link_options(${kr7_hardening_link})
list(JOIN kr7_hardening_compile " " compile_text)
list(JOIN kr7_hardening_link " " link_text)
message(STATUS "Hardening flags (dpkg-buildflags): ${compile_text} ${link_text}")
