# Fails unless the module's dynamic symbol table defines exactly the three entry
# points (the C++ runtime's own symbols are not ours and never appear: everything
# else is hidden).
execute_process(COMMAND nm -D --defined-only ${MODULE}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REGEX MATCHALL "[ \t][A-Za-z][ \t]+[^\n]+" lines "${symbols}")
set(names "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[ \t][A-Za-z][ \t]+" "" name "${line}")
  string(STRIP "${name}" name)
  # Symbols the sanitizer runtime and the linker add are not the project's own.
  if(NOT name MATCHES "^(__asan|__ubsan|__sanitizer|__lsan|_init$|_fini$|__bss_start$|_edata$|_end$)")
    list(APPEND names "${name}")
  endif()
endforeach()
list(SORT names)
if(NOT names STREQUAL "FilterMain;PluginDataEntryFunction;main_new")
  message(FATAL_ERROR "module exports [${names}], want exactly FilterMain, PluginDataEntryFunction, main_new")
endif()
message(STATUS "module exports ${names}")
