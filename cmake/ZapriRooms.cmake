# Rooms: every folder of the tree is one library with its own include tree.
#
# Headers are included by their path from the repository root
# ("platform/base/Ref.h"), but no target sees the whole repository: each
# room gets a tree in the build directory that holds only its own folder
# (a symbolic link at the folder's path), and a target sees the trees of
# the rooms it links, and of theirs. An include of a room that a target
# does not link, directly or through the rooms it links, does not compile.
# The layering test (tests/layering.py) checks the same rules against the
# table in docs/architecture.md, also for headers that no target compiles.

# zapri_room_includes(<target> <folder from the repository root>)
function(zapri_room_includes target folder)
  set(tree ${CMAKE_BINARY_DIR}/rooms/${target})
  get_filename_component(parent ${tree}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT IS_SYMLINK ${tree}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${tree}/${folder} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${tree})
  elseif(type STREQUAL "EXECUTABLE")
    target_include_directories(${target} PRIVATE ${tree})
  else()
    target_include_directories(${target} PUBLIC ${tree})
  endif()
endfunction()

# zapri_room(<target> SOURCES <files...> LINKS <targets...>)
# A static library made of the room's sources, with its include tree; the
# folder is the current source directory.
function(zapri_room target)
  cmake_parse_arguments(ROOM "" "" "SOURCES;LINKS" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  add_library(${target} STATIC ${ROOM_SOURCES})
  target_link_libraries(${target} PUBLIC ${ROOM_LINKS})
  zapri_room_includes(${target} ${folder})
endfunction()
