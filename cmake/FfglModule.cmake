# ovrak_ffgl_module(<target> <output folder>): makes a MODULE target an FFGL plug-in
# library: no "lib" prefix, hidden symbols with only plugMain and SetLogCallback
# exported, no undefined references, and every reference bound inside the library
# (without -Bsymbolic the second library loaded would answer with the first one's
# descriptor and prototype).
set(OVRAK_FFGL_MAP ${CMAKE_CURRENT_LIST_DIR}/../plugins/abi/plugin.map)
function(ovrak_ffgl_module target outdir)
  set_target_properties(${target} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON LIBRARY_OUTPUT_DIRECTORY ${outdir})
  target_link_options(${target} PRIVATE -Wl,--version-script=${OVRAK_FFGL_MAP} -Wl,-Bsymbolic)
  # A sanitized module calls into runtimes that only the host executable holds.
  if(NOT OVRAK_FUZZ)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${OVRAK_FFGL_MAP})
endfunction()
