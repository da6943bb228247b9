# cmake -DSOURCE_DIR=src -P check_layers.cmake: fails naming every include that crosses the
# layers the wrong way.
#   src/ui  must not include cli/ ;  src/cli must not include ui/ ;
#   every folder below the front ends includes neither cli/ nor ui/ nor any Qt header.
set(rules
  "ui|cli/"
  "cli|ui/"
)
foreach(lower platform link protocol models localization service sim launch pages charts)
  list(APPEND rules "${lower}|cli/" "${lower}|ui/" "${lower}|Q")
endforeach()

set(violations "")
foreach(rule ${rules})
  string(REPLACE "|" ";" parts "${rule}")
  list(GET parts 0 folder)
  list(GET parts 1 forbidden)
  file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(file ${files})
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]${forbidden}")
    foreach(line ${lines})
      list(APPEND violations "${file}: ${line}")
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Includes across the layers:\n  ${text}")
endif()
message(STATUS "layer includes: clean")
