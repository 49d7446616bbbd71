# The functions that add the tool chain's custom commands to a game project; included by
# textchainConfig.cmake, so find_package(textchain) brings them.
#
#   textchain_event_image(<image> SOURCE <script> [WORKING_DIRECTORY <dir>]
#                         [LABEL_DIR <variable>] [DEPENDS <file>...] [NO_CHECK])
#   textchain_message_source(<message source> SCENARIO <scenario> [DEPENDS <file>...] [NO_CHECK])
#   textchain_message_table(<table> SOURCE <message source> [DEPENDS <file>...] [NO_CHECK])
#
# Each runs chaincheck on its input first, in the same custom command, so that a build stops at
# the first bad source with the checker's diagnostics; NO_CHECK leaves the check out.
#
# As with CMake's own commands, a relative output is in the current binary directory and a
# relative input in the current source directory, unless it is an output of another custom
# command of this directory. The commands run when a target needs their outputs, e.g.
#   add_custom_target(game_data ALL DEPENDS event.bin scenario.bin)

# The absolute path of an input.
function(_textchain_input var name)
  if(IS_ABSOLUTE "${name}")
    set(path "${name}")
  else()
    set(path "${CMAKE_CURRENT_BINARY_DIR}/${name}")
    get_source_file_property(generated "${path}" GENERATED)
    if(NOT generated)
      set(path "${CMAKE_CURRENT_SOURCE_DIR}/${name}")
    endif()
  endif()
  set(${var} "${path}" PARENT_SCOPE)
endfunction()

# The absolute path of an output; its folder is made now, so that every generator finds it.
function(_textchain_output var name)
  get_filename_component(path "${name}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  get_filename_component(folder "${path}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  set(${var} "${path}" PARENT_SCOPE)
endfunction()

function(_textchain_check_arguments command required)
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${command}: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_${required})
    message(FATAL_ERROR "${command}: ${required} is required")
  endif()
endfunction()

# The command that checks an input before its program runs, and what it depends on; nothing
# under NO_CHECK.
function(_textchain_check var depends_var kind input)
  set(check)
  set(depends)
  if(NOT arg_NO_CHECK)
    set(check COMMAND textchain::chaincheck ${kind} "${input}")
    set(depends textchain::chaincheck)
  endif()
  set(${var} ${check} PARENT_SCOPE)
  set(${depends_var} ${depends} PARENT_SCOPE)
endfunction()

# Compiles <script> into the data image <image>. scriptpack runs in WORKING_DIRECTORY (by default
# the current source directory), where the script's includes are named, and makes its four
# working files in a folder of their own, <image>.dir in the binary directory; it leaves the
# label header mf_label.h there. LABEL_DIR names a variable that receives that folder, for the
# include path of the game's code; the image's source file property TEXTCHAIN_LABEL_DIR holds it
# too. The image is made again when the script or any file it includes changes (scriptpack
# writes the list of them to a dependency file), or a file of DEPENDS.
function(textchain_event_image image)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_CHECK" "SOURCE;WORKING_DIRECTORY;LABEL_DIR" "DEPENDS")
  _textchain_check_arguments(textchain_event_image SOURCE)
  _textchain_output(image_path "${image}")
  _textchain_input(script "${arg_SOURCE}")
  set(workdir "${CMAKE_CURRENT_SOURCE_DIR}")
  if(arg_WORKING_DIRECTORY)
    get_filename_component(workdir "${arg_WORKING_DIRECTORY}" ABSOLUTE
                           BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  set(label_dir "${image_path}.dir")
  get_filename_component(image_name "${image_path}" NAME)
  set(depfile "${label_dir}/${image_name}.d")
  # The check reads the same files as scriptpack, so scriptpack's depfile serves it too.
  _textchain_check(check check_depends script "${script}")

  add_custom_command(OUTPUT "${image_path}" "${label_dir}/mf_label.h"
    BYPRODUCTS "${label_dir}/COURCE.DAT" "${label_dir}/COURCE.STR" "${label_dir}/COURCE.MES"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${label_dir}"
    ${check}
    COMMAND "${CMAKE_COMMAND}" -E env "SCRIPTPACK_WORKDIR=${label_dir}"
            "SCRIPTPACK_DEPFILE=${depfile}"
            "$<TARGET_FILE:textchain::scriptpack>" "${script}" "${image_path}"
    MAIN_DEPENDENCY "${script}"
    DEPENDS textchain::scriptpack ${check_depends} ${arg_DEPENDS}
    DEPFILE "${depfile}"
    WORKING_DIRECTORY "${workdir}"
    COMMENT "scriptpack: ${image} from ${arg_SOURCE}"
    VERBATIM)
  set_source_files_properties("${image_path}" PROPERTIES TEXTCHAIN_LABEL_DIR "${label_dir}")
  if(arg_LABEL_DIR)
    set(${arg_LABEL_DIR} "${label_dir}" PARENT_SCOPE)
  endif()
endfunction()

# textflow and textbake both read one file given with -i and write one given with -o.
function(_textchain_i_o_step command program check_kind input_keyword output)
  cmake_parse_arguments(PARSE_ARGV 5 arg "NO_CHECK" "${input_keyword}" "DEPENDS")
  _textchain_check_arguments(${command} ${input_keyword})
  _textchain_output(output_path "${output}")
  _textchain_input(input "${arg_${input_keyword}}")
  _textchain_check(check check_depends ${check_kind} "${input}")
  add_custom_command(OUTPUT "${output_path}"
    ${check}
    COMMAND textchain::${program} -i "${input}" -o "${output_path}"
    MAIN_DEPENDENCY "${input}"
    DEPENDS textchain::${program} ${check_depends} ${arg_DEPENDS}
    COMMENT "${program}: ${output} from ${arg_${input_keyword}}"
    VERBATIM)
endfunction()

# Formats <scenario> into <message source> with textflow.
function(textchain_message_source output)
  _textchain_i_o_step(textchain_message_source textflow scenario SCENARIO "${output}" ${ARGN})
endfunction()

# Builds the message table <table> from <message source> with textbake.
function(textchain_message_table table)
  _textchain_i_o_step(textchain_message_table textbake messages SOURCE "${table}" ${ARGN})
endfunction()
