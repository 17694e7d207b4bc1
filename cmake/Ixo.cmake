# Build helpers shared by every directory of the project.

set(IXO_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)

function(ixo_apply_flags target)
  target_compile_options(${target} PRIVATE ${IXO_WARNINGS})
  if(IXO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PRIVATE _FILE_OFFSET_BITS=64)
endfunction()

if(IXO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The programs are position-dependent executables. An i686 position-independent one gives
# up %ebx to its GOT in every function that reaches global data or the C library, which
# costs the linker about 7% of its time. The project builds no shared library.
add_compile_options(-fno-pie)
add_link_options(-no-pie)

# Adds every child directory that has a CMakeLists.txt, in name order. Parent directories
# call this so that new libraries and programs join the build without editing the parent.
macro(ixo_add_subdirs)
  file(GLOB _ixo_children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _ixo_children)
  foreach(_ixo_child ${_ixo_children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_ixo_child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_ixo_child}/CMakeLists.txt)
      add_subdirectory(${_ixo_child})
    endif()
  endforeach()
endmacro()

# ixo_library(NAME SOURCES a.cc b.cc [LIBS x y] [INCLUDE dir...])
# A static library; its directory's parent is on the include path of every user, so headers
# are included as "support/hashtab.h", "zel/zel.h".
function(ixo_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;INCLUDE" ${ARGN})
  if(NOT ARG_SOURCES)
    # A library of headers only, so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${ARG_INCLUDE})
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  ixo_apply_flags(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${ARG_INCLUDE})
  if(ARG_LIBS)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  endif()
endfunction()

# ixo_part(GROUP [LIBS x y]): this directory is one folder of a library made of several
# (zel, dorv). Its .cc files, outside tests/, form the object library GROUP_<dir>, which
# GROUP's own CMakeLists.txt gathers (ixo_part_objects) into the library the programs
# link; LIBS are what the folder's code includes. Its tests/*.cc form the GoogleTest
# program GROUP_<dir>_unit_test, linked with the whole library (named by the variable GROUP_TESTED).
function(ixo_part group)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  get_filename_component(dir ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(name ${group}_${dir})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  if(sources)
    add_library(${name} OBJECT ${sources})
    ixo_apply_flags(${name})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    if(ARG_LIBS)
      target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    endif()
    set_property(GLOBAL APPEND PROPERTY IXO_PARTS_${group} ${name})
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cc)
  if(tests)
    ixo_gtest(${name}_unit_test SOURCES ${tests} LIBS ${${group}_TESTED})
  endif()
endfunction()

# ixo_part_objects(GROUP VAR): the object files of every folder of GROUP, for the sources
# of the one library made of them.
function(ixo_part_objects group var)
  get_property(parts GLOBAL PROPERTY IXO_PARTS_${group})
  set(objects)
  foreach(part ${parts})
    list(APPEND objects $<TARGET_OBJECTS:${part}>)
  endforeach()
  set(${var} ${objects} PARENT_SCOPE)
endfunction()

# ixo_program(NAME SOURCES a.cc [LIBS x y]): a program, written to build/bin/NAME.
function(ixo_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  ixo_apply_flags(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(ARG_LIBS)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  endif()
endfunction()

# ixo_gtest(NAME SOURCES t.cc [LIBS x y] [DEPENDS targets...])
# A GoogleTest program registered with CTest. Tests see IXO_BIN_DIR (the built programs),
# IXO_FIXTURE_DIR (fixtures compiled by the build) and IXO_SOURCE_DIR.
# DEPENDS names programs or fixtures the test runs or reads, so they are built first.
# The sanitizer build's test preset runs every test, and the programs it starts, with
# LeakSanitizer on; a directory that sets IXO_LEAK_CHECK to OFF (saying why beside it)
# runs its tests with it off.
function(ixo_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  ixo_apply_flags(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ixo_gtest_main)
  target_compile_definitions(${name} PRIVATE
    IXO_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    IXO_FIXTURE_DIR="${IXO_FIXTURE_DIR}"
    IXO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  set(leak_check)
  if(DEFINED IXO_LEAK_CHECK AND NOT IXO_LEAK_CHECK)
    set(leak_check ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ${leak_check})
endfunction()

# ixo_fixture(NAME SOURCE file.c [FLAGS ...] [OUTPUT file] [OBJECT])
# Compiles a C or assembly source with clang into IXO_FIXTURE_DIR/NAME (an object with
# OBJECT, else a program linked by lld). FLAGS go to clang as they stand, e.g.
# -m32 -gdwarf-2 -no-pie. Makes a target fixture_NAME for DEPENDS.
# NO_STACK_NOTE (an OBJECT from one C source): compiles to assembly, drops the directive
# that makes the executable-stack note section, then assembles, so the object has no such
# section.
function(ixo_fixture name)
  cmake_parse_arguments(ARG "OBJECT;NO_STACK_NOTE" "SOURCE;OUTPUT" "FLAGS;SOURCES" ${ARGN})
  if(NOT ARG_OUTPUT)
    set(ARG_OUTPUT ${name})
  endif()
  set(sources ${ARG_SOURCE} ${ARG_SOURCES})
  set(abs_sources)
  foreach(s ${sources})
    if(IS_ABSOLUTE ${s})
      list(APPEND abs_sources ${s})
    else()
      list(APPEND abs_sources ${CMAKE_CURRENT_SOURCE_DIR}/${s})
    endif()
  endforeach()
  set(out ${IXO_FIXTURE_DIR}/${ARG_OUTPUT})
  if(ARG_OBJECT)
    set(mode -c)
  else()
    set(mode -fuse-ld=lld)
  endif()
  if(ARG_NO_STACK_NOTE)
    set(asm ${out}.s)
    add_custom_command(OUTPUT ${out}
      COMMAND clang ${ARG_FLAGS} -S -o ${asm} ${abs_sources}
      COMMAND sed -i "/note\\..*-stack/d" ${asm}
      COMMAND clang ${ARG_FLAGS} -Wno-unused-command-line-argument ${mode} -o ${out} ${asm}
      DEPENDS ${abs_sources}
      COMMENT "fixture ${ARG_OUTPUT}"
      VERBATIM)
  else()
    add_custom_command(OUTPUT ${out}
      COMMAND clang ${ARG_FLAGS} ${mode} -o ${out} ${abs_sources}
      DEPENDS ${abs_sources}
      COMMENT "fixture ${ARG_OUTPUT}"
      VERBATIM)
  endif()
  add_custom_target(fixture_${name} ALL DEPENDS ${out})
endfunction()

macro(ixo_setup_googletest)
  set(GTEST_SRC /usr/src/googletest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${GTEST_SRC} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  include(GoogleTest)
endmacro()

# ixo_variant_flags(VARIANT CODE_VAR LINK_VAR)
# The compile and link flags of a fixture variant: "pie" makes a position-independent
# program, any other variant a fixed one.
function(ixo_variant_flags variant code_var link_var)
  if(variant STREQUAL "pie")
    set(${code_var} -fpie PARENT_SCOPE)
    set(${link_var} -pie PARENT_SCOPE)
  else()
    set(${code_var} -fno-pie PARENT_SCOPE)
    set(${link_var} -no-pie PARENT_SCOPE)
  endif()
endfunction()

# ixo_language_fixture(NAME SOURCE file.c LANGUAGE code DWARF version DEPENDS_VAR var
#                      [VARIANTS ...] [PLAIN_DEFINES ...] [EDIT -e expr ...])
# A C source of this directory compiled to assembly, whose compile unit the build marks
# as another language (DW_AT_language CODE, in decimal) and edits further with the sed
# arguments of EDIT, then made into the program fixture NAME_VARIANT for each variant
# (default no_pie and pie; a variant "plain" is a fixed program compiled with
# PLAIN_DEFINES). Appends the fixture targets to the list DEPENDS_VAR.
function(ixo_language_fixture name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "SOURCE;LANGUAGE;DWARF;DEPENDS_VAR" "VARIANTS;PLAIN_DEFINES;EDIT")
  if(NOT ARG_VARIANTS)
    set(ARG_VARIANTS no_pie pie)
  endif()
  get_filename_component(stem ${ARG_SOURCE} NAME_WE)
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_SOURCE})
  set(depends ${${ARG_DEPENDS_VAR}})
  foreach(variant IN LISTS ARG_VARIANTS)
    ixo_variant_flags(${variant} code_flags link_flags)
    set(defines)
    if(variant STREQUAL "plain")
      set(defines ${ARG_PLAIN_DEFINES})
    endif()
    set(asm ${CMAKE_CURRENT_BINARY_DIR}/${stem}_${variant}.s)
    add_custom_command(OUTPUT ${asm}
      COMMAND clang -m32 -O0 -gdwarf-${ARG_DWARF} ${code_flags} ${defines} -S -o ${asm} ${source}
      COMMAND sed -i -e "/short.*# DW_AT_language/s/12/${ARG_LANGUAGE}/" ${ARG_EDIT} ${asm}
      DEPENDS ${source}
      COMMENT "${stem}_${variant}.s"
      VERBATIM)
    ixo_fixture(${name}_${variant} SOURCE ${asm} FLAGS -m32 -gdwarf-${ARG_DWARF} ${link_flags})
    list(APPEND depends fixture_${name}_${variant})
  endforeach()
  set(${ARG_DEPENDS_VAR} ${depends} PARENT_SCOPE)
endfunction()
