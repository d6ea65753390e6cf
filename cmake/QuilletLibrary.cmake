# SPDX-License-Identifier: GPL-3.0-or-later
# The floors of the house. Each source folder is one target and names the floors directly
# beneath it; it sees their headers, and theirs in turn, and nothing above. docs/ARCHITECTURE.md
# draws the same table.
set(quillet_floor_platform "")
set(quillet_floor_imageio/jpeg platform)
set(quillet_floor_imageio/png platform)
set(quillet_floor_imageio imageio/jpeg imageio/png)
set(quillet_floor_imageio/codecs imageio)
set(quillet_floor_markup imageio)
set(quillet_floor_pdf imageio)
set(quillet_floor_pdf/engine pdf)
set(quillet_floor_model markup pdf)
set(quillet_floor_viewers/image model)
set(quillet_floor_viewers/pdf model)
set(quillet_floor_views viewers/image viewers/pdf)
set(quillet_floor_panels model)
set(quillet_floor_windows views panels)
set(quillet_floor_app windows)
set(quillet_floor_program app)

# The folders `folder` may include from: itself and every floor below it.
function(quillet_visible_folders folder out)
  set(seen ${folder})
  set(queue ${quillet_floor_${folder}})
  while(queue)
    list(POP_FRONT queue next)
    if(NOT next IN_LIST seen)
      list(APPEND seen ${next})
      list(APPEND queue ${quillet_floor_${next}})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# An include root for `target` holding links to the headers of `folders` only, laid out as
# "folder/File.h": an include of a folder above fails to build.
function(quillet_include_view target)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${root})
  foreach(folder ${ARGN})
    file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.h)
    file(MAKE_DIRECTORY ${root}/${folder})
    foreach(header ${headers})
      get_filename_component(name ${header} NAME)
      file(CREATE_LINK ${header} ${root}/${folder}/${name} SYMBOLIC)
    endforeach()
  endforeach()
  set(quillet_include_root ${root} PARENT_SCOPE)
endfunction()

# Every .cpp and .h of the calling folder: a folder is one target, whatever its files are called.
function(quillet_folder_sources out)
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# The folder of the calling CMakeLists.txt, relative to src/.
function(quillet_current_folder out)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set(${out} ${folder} PARENT_SCOPE)
endfunction()

# quillet_library(NAME [SOURCES extra…] [LINKS …] [PRIVATE_LINKS …])
# The static library of the calling folder: all of its files, seeing only the floors below.
function(quillet_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;PRIVATE_LINKS" ${ARGN})
  quillet_current_folder(folder)
  quillet_visible_folders(${folder} visible)
  quillet_include_view(${name} ${visible})
  quillet_folder_sources(sources)
  set(compiled ${sources} ${ARG_SOURCES})
  list(FILTER compiled INCLUDE REGEX "\\.(cpp|qrc)$")
  if(NOT compiled)
    # A folder with nothing to compile yet still carries its dependencies.
    add_library(${name} INTERFACE ${sources})
    target_include_directories(${name} INTERFACE ${quillet_include_root})
    target_link_libraries(${name} INTERFACE ${ARG_LINKS})
    return()
  endif()
  add_library(${name} STATIC ${sources} ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${quillet_include_root})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
endfunction()

# quillet_module(NAME OUTPUT file-name ARCHIVES targets… LINKS …)
# A module loaded on first use (platform/ProgramModule.h) built from the calling folder. What it
# uses of the folders' libraries is taken into it, named as archives so that nothing else of
# theirs (the symbol resources) comes along, and it shows nothing but its entry points.
function(quillet_module name)
  cmake_parse_arguments(ARG "" "OUTPUT" "ARCHIVES;LINKS" ${ARGN})
  quillet_current_folder(folder)
  quillet_visible_folders(${folder} visible)
  quillet_include_view(${name} ${visible})
  quillet_folder_sources(sources)
  add_library(${name} MODULE ${sources})
  set_target_properties(${name} PROPERTIES
    PREFIX "" OUTPUT_NAME ${ARG_OUTPUT} LIBRARY_OUTPUT_DIRECTORY ${QUILLET_MODULE_BUILD_DIR}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name} PRIVATE ${quillet_include_root})
  set(archives)
  foreach(archive ${ARG_ARCHIVES})
    list(APPEND archives $<TARGET_FILE:${archive}>)
  endforeach()
  target_link_libraries(${name} PRIVATE ${archives} ${ARG_LINKS})
  add_dependencies(${name} ${ARG_ARCHIVES})
  target_link_options(${name} PRIVATE LINKER:--as-needed LINKER:--exclude-libs,ALL)
  # clang leaves its sanitizer runtimes to the program, so a sanitized module has references
  # only the program resolves.
  if(NOT QUILLET_SANITIZE)
    target_link_options(${name} PRIVATE LINKER:--no-undefined)
  endif()
  install(TARGETS ${name} LIBRARY DESTINATION ${QUILLET_MODULE_INSTALL_DIR})
endfunction()

# quillet_executable(NAME [LINKS …]): the program built from the calling folder.
function(quillet_executable name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  quillet_current_folder(folder)
  quillet_visible_folders(${folder} visible)
  quillet_include_view(${name} ${visible})
  quillet_folder_sources(sources)
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${quillet_include_root})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS})
endfunction()

# quillet_qpdf_sources(files…): sources of the calling folder that include qpdf's headers. qpdf
# 11's JSON.hh keeps a std::vector of its own still incomplete class, which clang refuses in C++20
# (the vector's destructor is constexpr there); gcc accepts it. For clang they are built as C++17,
# where the project's own headers' defaulted comparisons are an extension clang takes.
function(quillet_qpdf_sources)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "-std=c++17;-Wno-c++20-extensions")
  endif()
endfunction()
