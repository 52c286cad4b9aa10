# Run by CPack after the staged installation: removes the .comment and .note sections from the
# installed programs, as Debian's packaging tools do (the compilers' version strings, which the
# programs do not need).
find_program(KR7_OBJCOPY objcopy REQUIRED)
file(GLOB_RECURSE programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND ${KR7_OBJCOPY} --remove-section=.comment --remove-section=.note
                          ${program} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "objcopy could not remove .comment and .note from ${program}")
  endif()
endforeach()
if(NOT programs)
  message(FATAL_ERROR "no programs found below ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
