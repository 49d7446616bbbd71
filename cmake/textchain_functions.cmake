# The functions that add the tool chain's custom commands to a game project; included by
# textchainConfig.cmake, so find_package(textchain) brings them.
#
#   textchain_event_image(<image> SOURCE <script> [WORKING_DIRECTORY <dir>]
#                         [LABEL_DIR <variable>] [LABEL_TARGET <name>]
#                         [CONSOLE_ENCODING UTF-8|CP932] [DEPENDS <file>...] [NO_CHECK])
#   textchain_message_source(<message source> SCENARIO <scenario>
#                            [CONSOLE_ENCODING UTF-8|CP932] [DEPENDS <file>...] [NO_CHECK])
#   textchain_message_table(<table> SOURCE <message source>
#                           [CONSOLE_ENCODING UTF-8|CP932] [DEPENDS <file>...] [NO_CHECK])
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

# The programs' console text is UTF-8 in a build log unless CONSOLE_ENCODING asks for the
# Shift-JIS of a batch file. It is always set, so that the developer's own environment does not
# decide what a build prints. `var` receives the `cmake -E env` words that go before the program.
function(_textchain_console_env var command encoding)
  if("CONSOLE_ENCODING" IN_LIST arg_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "${command}: CONSOLE_ENCODING is UTF-8 or CP932, not empty")
  elseif(encoding STREQUAL "")
    set(encoding UTF-8)
  elseif(NOT encoding MATCHES "^(UTF-8|CP932)$")
    message(FATAL_ERROR "${command}: CONSOLE_ENCODING is UTF-8 or CP932, not ${encoding}")
  endif()
  set(${var} "${CMAKE_COMMAND}" -E env "TEXTCHAIN_CONSOLE_ENCODING=${encoding}" PARENT_SCOPE)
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
# working files in a folder of their own, <image>.dir in the binary directory. It rewrites the
# label header there on every run; the game includes a copy of it in the label folder
# <image>.labels, replaced only when its bytes differ. The copy is a byproduct, so Ninja looks at
# its time again after the command (restat) and Make compares it when it builds the game's
# target: code that includes the header is compiled again only when a label changed.
# LABEL_DIR names a variable that receives the label folder; the image's source file property
# TEXTCHAIN_LABEL_DIR holds it too. LABEL_TARGET makes an INTERFACE library of that name that
# carries the folder as include directory and the making of the image, through the custom target
# <name>_image. The image is made again when the script or any file it includes changes
# (scriptpack writes the list of them to a dependency file), or a file of DEPENDS.
function(textchain_event_image image)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_CHECK"
    "SOURCE;WORKING_DIRECTORY;LABEL_DIR;LABEL_TARGET;CONSOLE_ENCODING" "DEPENDS")
  _textchain_check_arguments(textchain_event_image SOURCE)
  _textchain_console_env(console textchain_event_image "${arg_CONSOLE_ENCODING}")
  if(arg_LABEL_TARGET AND TARGET "${arg_LABEL_TARGET}")
    message(FATAL_ERROR "textchain_event_image: LABEL_TARGET ${arg_LABEL_TARGET} is a target already")
  endif()
  _textchain_output(image_path "${image}")
  _textchain_input(script "${arg_SOURCE}")
  set(workdir "${CMAKE_CURRENT_SOURCE_DIR}")
  if(arg_WORKING_DIRECTORY)
    get_filename_component(workdir "${arg_WORKING_DIRECTORY}" ABSOLUTE
                           BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  set(work_dir "${image_path}.dir")
  set(label_dir "${image_path}.labels")
  file(MAKE_DIRECTORY "${label_dir}")
  get_filename_component(image_name "${image_path}" NAME)
  set(depfile "${work_dir}/${image_name}.d")
  # The check reads the same files as scriptpack, so scriptpack's depfile serves it too.
  _textchain_check(check check_depends script "${script}")

  add_custom_command(OUTPUT "${image_path}" "${work_dir}/mf_label.h"
    BYPRODUCTS "${work_dir}/COURCE.DAT" "${work_dir}/COURCE.STR" "${work_dir}/COURCE.MES"
               "${label_dir}/mf_label.h"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${work_dir}"
    ${check}
    COMMAND ${console} "SCRIPTPACK_WORKDIR=${work_dir}" "SCRIPTPACK_DEPFILE=${depfile}"
            "$<TARGET_FILE:textchain::scriptpack>" "${script}" "${image_path}"
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${work_dir}/mf_label.h"
            "${label_dir}/mf_label.h"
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
  if(arg_LABEL_TARGET)
    # A dependency of an INTERFACE library is followed in its place by whatever links it.
    add_custom_target(${arg_LABEL_TARGET}_image DEPENDS "${image_path}")
    add_library(${arg_LABEL_TARGET} INTERFACE)
    target_include_directories(${arg_LABEL_TARGET} INTERFACE "${label_dir}")
    add_dependencies(${arg_LABEL_TARGET} ${arg_LABEL_TARGET}_image)
  endif()
endfunction()

# textflow and textbake both read one file given with -i and write one given with -o.
function(_textchain_i_o_step command program check_kind input_keyword output)
  cmake_parse_arguments(PARSE_ARGV 5 arg "NO_CHECK" "${input_keyword};CONSOLE_ENCODING" "DEPENDS")
  _textchain_check_arguments(${command} ${input_keyword})
  _textchain_console_env(console ${command} "${arg_CONSOLE_ENCODING}")
  _textchain_output(output_path "${output}")
  _textchain_input(input "${arg_${input_keyword}}")
  _textchain_check(check check_depends ${check_kind} "${input}")
  add_custom_command(OUTPUT "${output_path}"
    ${check}
    COMMAND ${console} "$<TARGET_FILE:textchain::${program}>" -i "${input}" -o "${output_path}"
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
