# Fails when a source folder includes from a folder above it in the line of layers, or when a
# folder below the screen includes curses. Every folder under engine/, io/, library/, language/,
# tutor/ and tools/ must be placed in the line or be a program's folder; a program's folder may
# include anything in the line and its own headers, never another program's.
#
#   cmake -DROOT=<source tree> -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)

# Bottom first. A folder may include its own headers and those of the folders before it.
set(line engine/core engine/text engine/inference io library tutor/screen tutor/knowledge language)
list(FIND line tutor/screen screen_rank)
set(program_folders tutor tools/kbc tools/lesson tools/dorva tools/run)

if(NOT DEFINED ROOT)
  message(FATAL_ERROR "check_layers: ROOT is not set")
endif()

file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE ${ROOT}
     ${ROOT}/engine/*.h ${ROOT}/engine/*.cpp ${ROOT}/io/*.h ${ROOT}/io/*.cpp
     ${ROOT}/library/*.h ${ROOT}/library/*.cpp ${ROOT}/tutor/*.h ${ROOT}/tutor/*.cpp
     ${ROOT}/language/*.h ${ROOT}/language/*.cpp ${ROOT}/tools/*.h ${ROOT}/tools/*.cpp)
list(SORT sources)

set(faults "")
foreach(source ${sources})
  get_filename_component(folder ${source} DIRECTORY)
  list(FIND line ${folder} rank)
  if(rank EQUAL -1)
    if(NOT folder IN_LIST program_folders)
      list(APPEND faults "${folder} (of ${source}) has no place in the line of layers")
      continue()
    endif()
    # A program stands on the whole line: it may include every layer and its own folder.
    list(LENGTH line rank)
  endif()
  file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(include ${includes})
    if(include MATCHES "\"([^\"]+)\"")
      set(target ${CMAKE_MATCH_1})
      get_filename_component(target_folder ${target} DIRECTORY)
      list(FIND line "${target_folder}" target_rank)
      if(target_folder STREQUAL folder)
        continue()
      elseif(target_rank EQUAL -1)
        list(APPEND faults "${source} includes ${target}, which is outside the line of layers")
      elseif(target_rank GREATER rank)
        list(APPEND faults "${source} includes ${target} from ${target_folder}, above ${folder}")
      endif()
    elseif(include MATCHES "<(n?curses[^>]*|term\\.h)>" AND rank LESS screen_rank)
      list(APPEND faults "${source} includes curses (<${CMAKE_MATCH_1}>) below the screen")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Layering faults:\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "check_layers: ${count} files keep to the line")
