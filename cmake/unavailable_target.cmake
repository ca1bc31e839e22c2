# A target that this build folder cannot make: building it says why and how to get it, and fails,
# instead of ninja's "unknown target".
function(qv_unavailable_target name message)
  add_custom_target(${name} COMMAND ${CMAKE_COMMAND} -E echo "${message}" COMMAND ${CMAKE_COMMAND} -E false VERBATIM)
endfunction()
