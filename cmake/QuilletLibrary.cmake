# quillet_library(NAME SOURCES <files...> LINKS <targets...>)
# A static library for one source folder; headers are included as "folder/File.h".
function(quillet_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;PRIVATE_LINKS" ${ARGN})
  set(compiled ${ARG_SOURCES})
  list(FILTER compiled INCLUDE REGEX "\\.(cpp|qrc)$")
  if(NOT compiled)
    # A folder with nothing to compile yet still carries its dependencies.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_LINKS})
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
endfunction()

# Every .cpp of the calling folder, minus the given ones.
function(quillet_folder_sources out)
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(skip ${ARGN})
    list(REMOVE_ITEM all ${CMAKE_CURRENT_SOURCE_DIR}/${skip})
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# Splits the folder's files into those whose name matches REGEX (widgets) and the rest (core),
# so one folder can hold a widget-free engine and the widgets built on it.
function(quillet_split_sources core_out widgets_out regex)
  quillet_folder_sources(all)
  set(widgets ${all})
  list(FILTER widgets INCLUDE REGEX "${regex}")
  set(core ${all})
  list(FILTER core EXCLUDE REGEX "${regex}")
  set(${core_out} ${core} PARENT_SCOPE)
  set(${widgets_out} ${widgets} PARENT_SCOPE)
endfunction()
