# cmake -DSOURCE_DIR=src -DLAYERS=cmake/layers.cmake -P check_layers.cmake: fails naming every
# include of a folder of src/ that the layer table does not allow, every Qt header outside the
# desktop program, and every library whose links to the other folders differ from the table.
cmake_policy(SET CMP0057 NEW)
include("${LAYERS}")

set(violations "")

# Includes: "<folder>/..." only of the folder itself and the folders the table allows.
foreach(folder ${HALVEX_LAYERS})
  set(allowed ${folder} ${HALVEX_LAYER_${folder}})
  file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(file ${files})
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line ${lines})
      set(included "")
      if(line MATCHES "include[ \t]*\"([a-z_]+)/")
        set(included "${CMAKE_MATCH_1}")
      endif()
      if(included IN_LIST HALVEX_LAYERS AND NOT included IN_LIST allowed)
        list(APPEND violations "${file}: ${line} (${folder} may include: ${allowed})")
      elseif(line MATCHES "include[ \t]*<Q" AND NOT folder IN_LIST HALVEX_QT_FOLDERS)
        list(APPEND violations "${file}: ${line} (Qt only in ${HALVEX_QT_FOLDERS})")
      endif()
    endforeach()
  endforeach()
endforeach()

# Links: the halvex_<folder> libraries a folder's CMakeLists.txt names, the folder's own
# targets and outside libraries aside, are the table's.
foreach(folder ${HALVEX_LAYERS})
  file(READ "${SOURCE_DIR}/${folder}/CMakeLists.txt" text)
  string(REGEX MATCHALL "halvex_[a-z_]+" names "${text}")
  set(linked "")
  foreach(name ${names})
    string(REGEX REPLACE "^halvex_" "" other "${name}")
    if(other IN_LIST HALVEX_LAYERS AND NOT other STREQUAL folder)
      list(APPEND linked ${other})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES linked)
  set(expected ${HALVEX_LAYER_${folder}})
  list(SORT linked)
  list(SORT expected)
  if(NOT "${linked}" STREQUAL "${expected}")
    list(APPEND violations "${SOURCE_DIR}/${folder}/CMakeLists.txt links [${linked}], the table says [${expected}]")
  endif()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Layers crossed:\n  ${text}")
endif()
message(STATUS "layers: clean")
