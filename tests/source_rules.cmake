# source_rules.cmake -- two rules of the learner's sources that no compiler checks.
#   cmake -DSOURCE_DIR=<the src folder> -P source_rules.cmake
# 1. Includes go one way. A module (its .h and .cpp together) includes modules of its own
#    subsystem or of the subsystems below it, in the order core <- data <- rules <- stats <-
#    learn <- driver, and the modules of one subsystem include each other without a cycle.
# 2. One allocation path. Only core/memory.cpp calls the C allocator, so that running out of
#    memory always ends the same way, and no module uses new or a standard container, which
#    would throw std::bad_alloc instead.
# Every broken rule is listed with its file; the script fails when there is one.

set(layers core data rules stats learn driver)
set(allocator_module core/memory.cpp)
set(container_headers
    vector string map set unordered_map unordered_set list deque forward_list memory sstream
    iostream fstream functional regex filesystem any)
list(JOIN container_headers "|" container_pattern)

file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
list(SORT files)
set(problems "")
set(modules "")

# The module of a file, and the name of the variable that holds its includes.
macro(module_of file out_module out_var)
  string(REGEX REPLACE "\\.(h|cpp)$" "" ${out_module} "${file}")
  string(MAKE_C_IDENTIFIER "uses_${${out_module}}" ${out_var})
endmacro()

foreach(file IN LISTS files)
  module_of(${file} module var)
  string(REGEX MATCH "^[^/]+" layer "${file}")
  list(FIND layers "${layer}" rank)
  if(rank LESS 0)
    list(APPEND problems "${file}: folder ${layer} has no place in the include order")
  endif()
  list(APPEND modules ${module})

  file(STRINGS ${SOURCE_DIR}/${file} include_lines REGEX "^#include \"")
  foreach(line IN LISTS include_lines)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
    string(REGEX MATCH "^[^/]+" included_layer "${included}")
    list(FIND layers "${included_layer}" included_rank)
    if(included_rank GREATER rank)
      list(APPEND problems "${file}: includes ${included}, which is above ${layer}")
    endif()
    module_of(${included} included_module included_var)
    if(included_rank EQUAL rank AND NOT included_module STREQUAL module)
      list(APPEND ${var} ${included_module})
    endif()
  endforeach()

  if(NOT file STREQUAL allocator_module)
    file(READ ${SOURCE_DIR}/${file} text)
    # Only code counts: character and string literals and comments are blanked first.
    string(REGEX REPLACE "'([^'\\\\\n]|\\\\.)'" "' '" text "${text}")
    string(REGEX REPLACE "\"([^\"\\\\\n]|\\\\.)*\"" "\"\"" text "${text}")
    string(REGEX REPLACE "//[^\n]*" "" text "${text}")
    set(text " ${text}")
    if(text MATCHES "[^A-Za-z0-9_](malloc|calloc|realloc|free|strdup|strndup)[ \t]*\\(")
      list(APPEND problems "${file}: calls ${CMAKE_MATCH_1}: allocate through core/memory.h")
    endif()
    if(text MATCHES "[^A-Za-z0-9_]new([ \t]+[A-Za-z_:(]|\\()")
      list(APPEND problems "${file}: uses new, which throws: allocate through core/memory.h")
    endif()
    if(text MATCHES "#include <(${container_pattern})>")
      list(APPEND problems
           "${file}: includes <${CMAKE_MATCH_1}>, whose containers throw: use vec_t or core/memory.h")
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES modules)

# Takes away, round after round, every module whose includes have all been taken away: what
# remains is in an include cycle or includes a module that is.
set(remaining ${modules})
set(progress TRUE)
while(progress)
  set(progress FALSE)
  set(kept "")
  foreach(module IN LISTS remaining)
    module_of(${module} module var)
    set(blocked FALSE)
    foreach(used IN LISTS ${var})
      list(FIND remaining ${used} at)
      if(at GREATER_EQUAL 0)
        set(blocked TRUE)
      endif()
    endforeach()
    if(blocked)
      list(APPEND kept ${module})
    else()
      set(progress TRUE)
    endif()
  endforeach()
  set(remaining ${kept})
endwhile()
foreach(module IN LISTS remaining)
  module_of(${module} module var)
  list(REMOVE_DUPLICATES ${var})
  list(JOIN ${var} ", " used)
  list(APPEND problems "${module}: in or above an include cycle (includes ${used})")
endforeach()

if(problems)
  list(JOIN problems "\n" text)
  message(FATAL_ERROR "${text}")
endif()
list(LENGTH files count)
message(STATUS "source rules hold in ${count} files")
