# Embedding program resources, found at run time with kit::FindResource(type, name).
#
# korvel_embed_resources(<target> TYPE <type> NAME <name> [ZIP_FROM_DIR <dir>]
#                        [PASSWORD_VAR <cache variable>]
#                        [EXTRA_DIR <dir 2> EXTRA_PREFIX <prefix> [EXTRA_DEPENDS <files>...]])
#   Packs every file under <dir> into a zip at build time (names relative to <dir>, '/'
#   separated; the files of <dir 2> under "<prefix>/", EXTRA_DEPENDS naming them when they
#   are made at build time), encrypted with the password held in the CMake variable named by
#   PASSWORD_VAR (default KORVEL_SKIN_PASSWORD), and embeds it into <target>.
#   The password reaches the packer through a file in the build tree (mode 0600), never
#   a command line, so build logs do not show it. The program gets it back with
#   kit::EmbeddedPassword(<name>) (it is embedded as resource type "ZIPPW").
#   Call this in the folder that defines <target>.
# korvel_embed_file(<target> TYPE <type> NAME <name> FILE <path>)
#   Embeds one file as it is.
#
# The target must link the kit (the generated source registers with it).

set(KORVEL_SKIN_PASSWORD "Vt7#qLm2Rx9!pKw4Zs" CACHE STRING "Password of the embedded skin archive")
mark_as_advanced(KORVEL_SKIN_PASSWORD)

function(_korvel_embed_blob target type name blob depends)
  string(MAKE_C_IDENTIFIER "korvel_res_${type}_${name}" sym)
  set(src ${CMAKE_CURRENT_BINARY_DIR}/korvel_res/${sym}.cpp)
  set(body "// Generated: embeds ${type}/${name}.
#include \"kit/Resources.h\"
__asm__(\".section .rodata\\n\"
        \".global ${sym}_begin\\n.hidden ${sym}_begin\\n\"
        \".global ${sym}_end\\n.hidden ${sym}_end\\n\"
        \".balign 16\\n\"
        \"${sym}_begin:\\n\"
        \".incbin \\\"${blob}\\\"\\n\"
        \"${sym}_end:\\n\"
        \".byte 0\\n\"
        \".previous\\n\");
extern \"C\" const unsigned char ${sym}_begin[];
extern \"C\" const unsigned char ${sym}_end[];
namespace {
struct Register {
    Register() {
        kit::RegisterResource(\"${type}\", \"${name}\", ${sym}_begin,
                              static_cast<std::size_t>(${sym}_end - ${sym}_begin));
    }
} gRegister;
}  // namespace
")
  _korvel_write_if_changed(${src} "${body}")
  set_source_files_properties(${src} PROPERTIES OBJECT_DEPENDS "${depends}")
  target_sources(${target} PRIVATE ${src})
endfunction()

function(_korvel_write_if_changed path content)
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE ${path} "${content}")
endfunction()

function(korvel_embed_resources target)
  cmake_parse_arguments(A "" "TYPE;NAME;ZIP_FROM_DIR;PASSWORD_VAR;EXTRA_DIR;EXTRA_PREFIX" "EXTRA_DEPENDS" ${ARGN})
  if(NOT A_PASSWORD_VAR)
    set(A_PASSWORD_VAR KORVEL_SKIN_PASSWORD)
  endif()
  set(password "${${A_PASSWORD_VAR}}")
  string(MAKE_C_IDENTIFIER "${A_TYPE}_${A_NAME}" id)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/korvel_res)
  set(zip ${dir}/${id}.zip)
  set(pwfile ${dir}/${id}.pw)
  file(MAKE_DIRECTORY ${dir})
  _korvel_write_if_changed(${pwfile} "${password}")
  file(CHMOD ${pwfile} PERMISSIONS OWNER_READ OWNER_WRITE)
  set(inputs)
  set(from -)
  if(A_ZIP_FROM_DIR)
    file(GLOB_RECURSE inputs CONFIGURE_DEPENDS ${A_ZIP_FROM_DIR}/*)
    set(from ${A_ZIP_FROM_DIR})
  endif()
  set(extra)
  if(A_EXTRA_DIR)
    if(A_EXTRA_DEPENDS)
      list(APPEND inputs ${A_EXTRA_DEPENDS})
    else()
      file(GLOB_RECURSE extra_inputs CONFIGURE_DEPENDS ${A_EXTRA_DIR}/*)
      list(APPEND inputs ${extra_inputs})
    endif()
    set(extra ${A_EXTRA_DIR} ${A_EXTRA_PREFIX})
  endif()
  add_custom_command(OUTPUT ${zip}
    COMMAND korvel_zippack ${zip} ${from} ${pwfile} ${extra}
    DEPENDS korvel_zippack ${inputs} ${pwfile}
    COMMENT "Packing ${A_NAME}"
    VERBATIM)
  add_custom_target(${target}_${id}_zip DEPENDS ${zip})
  add_dependencies(${target} ${target}_${id}_zip)
  _korvel_embed_blob(${target} ${A_TYPE} ${A_NAME} ${zip} ${zip})
  _korvel_embed_blob(${target} ZIPPW ${A_NAME} ${pwfile} ${pwfile})
endfunction()

function(korvel_embed_file target)
  cmake_parse_arguments(A "" "TYPE;NAME;FILE" "" ${ARGN})
  get_filename_component(path ${A_FILE} ABSOLUTE)
  _korvel_embed_blob(${target} ${A_TYPE} ${A_NAME} ${path} ${path})
endfunction()
