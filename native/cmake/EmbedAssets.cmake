# vk_embed_assets(TARGET DIST NAMESPACE FUNCTION): compiles DIST's files into TARGET
# as `const shell::Assets& NAMESPACE::FUNCTION()`, regenerated whenever a file changes.
function(vk_embed_assets target dist ns function)
  file(GLOB_RECURSE dist_files CONFIGURE_DEPENDS "${dist}/*")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${function}_table.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND vk-asset-embedder "${dist}" "${out}" "${ns}" "${function}"
    DEPENDS vk-asset-embedder ${dist_files}
    COMMENT "Embedding ${dist}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()
