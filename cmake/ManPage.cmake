# Writes the gzipped man page of one of our command-line tools with help2man,
# from the tool's own --help and --version, so that the page says what the
# tool says. Run at build time as
#
#     cmake -DHELP2MAN=... -DTOOL=... -DDESCRIPTION=... -DOUTPUT=NAME.1.gz
#           [-DCOMMANDS=ON] -P ManPage.cmake
#
# With COMMANDS=ON (ordo), the top-level --help lists only the commands, so
# each command's own help (ordo help COMMAND) becomes a subsection of a
# COMMANDS section, and the synopsis shows the command form.

foreach(variable HELP2MAN TOOL DESCRIPTION OUTPUT)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "ManPage.cmake needs -D${variable}=...")
    endif()
endforeach()

get_filename_component(tool_name "${TOOL}" NAME)
string(REGEX REPLACE "\\.gz$" "" page "${OUTPUT}")
set(include_file "${page}.include")

# Text for roff: backslashes escaped, no line taken for a request, and minus
# signs that are typed as such.
function(roff_escape text out)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(include_text "")

if(COMMANDS)
    # The settings file's place in the help depends on who runs it: show it
    # as a user reads it, under their own home.
    set(fake_home "/nonexistent-home-for-the-manual")
    set(help_environment "${CMAKE_COMMAND}" -E env --unset=XDG_CONFIG_HOME HOME=${fake_home})

    execute_process(COMMAND ${help_environment} "${TOOL}" help
        OUTPUT_VARIABLE overview RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${TOOL} help failed (${status})")
    endif()

    string(APPEND include_text
        "[SYNOPSIS]\n"
        ".B ${tool_name}\n\\fICOMMAND\\fR [\\fIOPTION\\fR]... [\\fB\\-\\-\\fR] [\\fIFILE\\fR|\\fINAME\\fR]...\n"
        ".br\n.B ${tool_name}\n\\fB\\-\\-help\\fR | \\fB\\-\\-version\\fR\n"
        "[COMMANDS]\n")

    # The overview lists one command a line as " ordo WORD ...".
    string(REGEX MATCHALL "\n ${tool_name} [a-z]+" command_lines "${overview}")
    if(NOT command_lines)
        message(FATAL_ERROR "${TOOL} help lists no commands")
    endif()

    foreach(line IN LISTS command_lines)
        string(REGEX REPLACE ".* ([a-z]+)$" "\\1" word "${line}")
        execute_process(COMMAND ${help_environment} "${TOOL}" help ${word}
            OUTPUT_VARIABLE details RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "${TOOL} help ${word} failed (${status})")
        endif()

        # The usage and summary come first, up to the first empty line; the
        # usage is what stands before the gap of spaces or the line break.
        string(FIND "${details}" "\n\n" gap)
        string(SUBSTRING "${details}" 0 ${gap} heading)
        math(EXPR body_start "${gap} + 2")
        string(SUBSTRING "${details}" ${body_start} -1 body)
        string(STRIP "${heading}" heading)
        string(REGEX REPLACE "(   +|\n).*" "" usage "${heading}")
        string(STRIP "${body}" body)
        string(REPLACE "${fake_home}/.config/ordo/ordo.conf" "~/.config/ordo/ordo.conf" body "${body}")

        roff_escape("${usage}" usage)
        roff_escape("${body}" body)
        string(APPEND include_text ".SS \"${usage}\"\n.nf\n${body}\n.fi\n")
    endforeach()
endif()

set(include_option "")
if(include_text)
    file(WRITE "${include_file}" "${include_text}")
    set(include_option "--include=${include_file}")
endif()

execute_process(
    COMMAND "${HELP2MAN}" --no-info "--name=${DESCRIPTION}" ${include_option} "--output=${page}" "${TOOL}"
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "help2man failed for ${TOOL} (${status})")
endif()

# -n: no name or time stamp in the archive, so that two builds give the same
# bytes.
execute_process(COMMAND gzip -9 -n -f "${page}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed for ${page} (${status})")
endif()
file(REMOVE "${include_file}")
