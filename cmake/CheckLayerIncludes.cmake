# cmake -DCOMMANDS=compile_commands.json -DSOURCE=file.cpp -DLAYER=name
#       -DALLOWS=h1|h2 -DREFUSES=h3|h4 -DWORK=dir -P CheckLayerIncludes.cmake
#
# Compiles a one-line probe including each header with SOURCE's own command
# line. Every allowed header must compile. Every refused one must fail, and
# for the right reason: the header itself not found, or stopped by the layer's
# fence; a failure anywhere else fails the check.

file(READ ${COMMANDS} json)
string(JSON count LENGTH "${json}")
math(EXPR last "${count} - 1")
set(command)
foreach(i RANGE ${last})
  string(JSON file GET "${json}" ${i} file)
  if(file STREQUAL SOURCE)
    string(JSON command GET "${json}" ${i} command)
    string(JSON directory GET "${json}" ${i} directory)
    break()
  endif()
endforeach()
if(NOT command)
  message(FATAL_ERROR "${SOURCE} is not in ${COMMANDS}")
endif()

# The same command, minus its output and input, checking syntax only.
separate_arguments(words UNIX_COMMAND "${command}")
set(base)
set(skip FALSE)
foreach(word ${words})
  if(skip)
    set(skip FALSE)
  elseif(word MATCHES "^-(o|c|MF|MT|MQ)$")
    set(skip TRUE)
  elseif(NOT word MATCHES "^-(MD|MMD)$")
    list(APPEND base "${word}")
  endif()
endforeach()

file(MAKE_DIRECTORY ${WORK})

function(probe header)
  if(header MATCHES "^<(.*)>$")
    set(name ${CMAKE_MATCH_1})
    set(line "#include ${header}")
  else()
    set(name ${header})
    set(line "#include \"${header}\"")
  endif()
  string(MAKE_C_IDENTIFIER ${name} id)
  set(file ${WORK}/${id}.cpp)
  file(WRITE ${file} "// ${LAYER} probe\n${line}\n")
  execute_process(COMMAND ${base} -fsyntax-only ${file}
                  WORKING_DIRECTORY ${directory}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(probe_rc ${rc} PARENT_SCOPE)
  set(probe_out "${out}" PARENT_SCOPE)
  set(probe_name ${name} PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" allows "${ALLOWS}")
string(REPLACE "|" ";" refuses "${REFUSES}")

foreach(header ${allows})
  probe(${header})
  if(probe_rc EQUAL 0)
    message(STATUS "${LAYER} includes ${header}: compiles, as it may")
  else()
    message(SEND_ERROR "${LAYER} may include ${header}, but it does not compile:\n${probe_out}")
  endif()
endforeach()

foreach(header ${refuses})
  probe(${header})
  string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" name "${probe_name}")
  set(missing "${name}: No such file or directory|'${name}' file not found")
  set(fenced "${name}: [^\n]* is not on the ${LAYER} layer's include path")
  if(probe_rc EQUAL 0)
    message(SEND_ERROR "${LAYER} must not include ${header}, yet it compiles")
  elseif(probe_out MATCHES "${missing}")
    message(STATUS "${LAYER} includes ${header}: refused, not on its include path")
  elseif(probe_out MATCHES "${fenced}")
    message(STATUS "${LAYER} includes ${header}: refused by the layer's fence")
  else()
    message(SEND_ERROR "${LAYER} includes ${header}: fails, but not on the include:\n${probe_out}")
  endif()
endforeach()
