# Build-time generators of embedded data. Functions are global, so every directory may use them.

# talvera_pack_assets(<library> DIR <dir> FUNCTION <name>)
# Adds a static library whose generated source defines talvera::<name>(), the asset table of every
# file below <dir>. The files are dependencies, so the table always holds exactly what is there.
function(talvera_pack_assets library)
    cmake_parse_arguments(ARG "" "DIR;FUNCTION" "" ${ARGN})
    cmake_path(ABSOLUTE_PATH ARG_DIR NORMALIZE)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS "${ARG_DIR}/*")
    # Adding or removing a file changes this list file, which reruns the packer.
    set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${library}.files")
    string(REPLACE ";" "\n" listing "${files}")
    file(CONFIGURE OUTPUT "${list_file}" CONTENT "${listing}\n")
    set(output "${CMAKE_CURRENT_BINARY_DIR}/${library}.cpp")
    add_custom_command(
        OUTPUT "${output}"
        COMMAND pack_assets "${ARG_DIR}" "${output}" "${ARG_FUNCTION}"
        DEPENDS pack_assets "${list_file}" ${files}
        COMMENT "Packing the assets of ${ARG_DIR}"
        VERBATIM)
    add_library(${library} STATIC "${output}")
    target_link_libraries(${library} PUBLIC talvera_core)
endfunction()

# talvera_embed_text(<output.cpp> FUNCTION <qualified name> INPUTS <file>...)
# Generates a source defining std::string_view <qualified name>() with the inputs' text.
function(talvera_embed_text output)
    cmake_parse_arguments(ARG "" "FUNCTION" "INPUTS" ${ARGN})
    add_custom_command(
        OUTPUT "${output}"
        COMMAND embed_text "${output}" "${ARG_FUNCTION}" ${ARG_INPUTS}
        DEPENDS embed_text ${ARG_INPUTS}
        COMMENT "Embedding ${ARG_FUNCTION}"
        VERBATIM)
endfunction()
