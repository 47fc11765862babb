# Shared compile settings and the helpers that make one library per kit area
# and one test executable per area.

add_library(velldesk_warnings INTERFACE)
target_compile_options(velldesk_warnings INTERFACE
  -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  $<$<BOOL:${VELLDESK_WERROR}>:-Werror>)
# Q_SIGNALS / Q_SLOTS / Q_EMIT only: glib's headers (AT-SPI) use "signals" as a name.
target_compile_definitions(velldesk_warnings INTERFACE QT_NO_KEYWORDS)
if(VELLDESK_ASAN)
  # g++ 12's bounds and initialisation warnings misfire on instrumented code
  # (Qt's shared empty array taken for every QByteArray's data; a variant's
  # map copied at -O1); the sanitizers check the same at run time.
  target_compile_options(velldesk_warnings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
    $<$<CXX_COMPILER_ID:GNU>:-Wno-array-bounds -Wno-stringop-overflow -Wno-maybe-uninitialized>)
  target_link_options(velldesk_warnings INTERFACE -fsanitize=address,undefined)
endif()
# Debug information of the optimised build (RelWithDebInfo, the default of
# scripts/build): "lines" describes the functions, their inlined calls and
# their lines, all that a backtrace (gdb's from a core) or perf's report and
# annotation name, and compiles in a quarter less time and a fifth less memory
# than "full", which also describes each function's variables and the types,
# for stepping through in a debugger. The Debug build type always has full
# information.
set(VELLDESK_DEBUG_INFO lines CACHE STRING "Debug information of RelWithDebInfo: lines or full")
set_property(CACHE VELLDESK_DEBUG_INFO PROPERTY STRINGS lines full)
if(NOT VELLDESK_DEBUG_INFO MATCHES "^(lines|full)$")
  message(FATAL_ERROR "VELLDESK_DEBUG_INFO is lines or full, not '${VELLDESK_DEBUG_INFO}'")
endif()
if(VELLDESK_DEBUG_INFO STREQUAL "lines")
  # After the build type's -g, so this level holds.
  target_compile_options(velldesk_warnings INTERFACE $<$<CONFIG:RelWithDebInfo>:-g1>)
endif()
# Debian's hardening, as dpkg-buildflags gives it with hardening=+all (libc
# calls checked against their buffers' sizes, a stack protector, format
# checks, relocations read-only and bound at start), in every build but the
# sanitizer and fuzzing ones: the package is built with the flags of the
# others and shares their compiler cache. Optimisation and debug information
# stay the build type's; dpkg's file-prefix map names the clone's folder,
# which would give each clone a cache of its own.
find_program(VELLDESK_DPKG_BUILDFLAGS dpkg-buildflags)
if(VELLDESK_DPKG_BUILDFLAGS AND NOT VELLDESK_ASAN AND NOT VELLDESK_FUZZ)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND "${CMAKE_COMMAND}" -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
        "${VELLDESK_DPKG_BUILDFLAGS}" --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(g[0-9]*|O[0-9sgz]?|f(file|debug|macro)-prefix-map=.*)$")
    if(kind STREQUAL "LDFLAGS")
      target_link_options(velldesk_warnings INTERFACE ${flags})
    else()
      # Checked calls need an optimised build; glibc warns of them at -O0.
      foreach(flag IN LISTS flags)
        if(flag MATCHES "^-D_FORTIFY_SOURCE")
          target_compile_options(velldesk_warnings INTERFACE $<$<NOT:$<CONFIG:Debug>>:${flag}>)
        else()
          target_compile_options(velldesk_warnings INTERFACE ${flag})
        endif()
      endforeach()
    endif()
  endforeach()
endif()
# The executable's code and read-only data: each function, each function's
# string literals and each object in a section of its own, so that its link
# can put those a launch runs and reads together ahead of the rest (velldesk's
# launch-order.ld). Not in the sanitizer and fuzzing builds, whose layout
# nobody measures.
add_library(velldesk_code_layout INTERFACE)
if(NOT VELLDESK_ASAN AND NOT VELLDESK_FUZZ)
  target_compile_options(velldesk_code_layout INTERFACE -ffunction-sections -fdata-sections)
endif()
# qt_add_resources into a static library, with each resource file's tree
# apart from its contents in sections of their own like the code's.
function(velldesk_add_resources target name)
  qt_add_resources(${target} ${name} ${ARGN} OUTPUT_TARGETS object_targets)
  if(object_targets)
    target_link_libraries(${object_targets} PRIVATE velldesk_code_layout)
  endif()
endfunction()
# The codec's decode of a record is flattened into one function for speed.
# Under instrumentation that makes a batch of records take minutes to compile
# (ten under ASan, where it took one), and the speed is not what those builds
# are for: there it stays ordinary calls.
if(VELLDESK_ASAN OR VELLDESK_FUZZ)
  target_compile_definitions(velldesk_warnings INTERFACE VELLDESK_DECODE_FLATTEN=)
endif()

# A cold build is mostly the Qt headers, parsed again for every source: the
# libraries compile their sources in batches of VELLDESK_UNITY_BATCH_SIZE,
# each batch one translation unit. Names local to a source file (anonymous
# namespaces, static) must therefore differ from those of its neighbours; a
# file that cannot share (the X11 headers' macros) is marked
# SKIP_UNITY_BUILD_INCLUSION. Off, every source compiles on its own, as an
# editor's compile database or a bisect for a unity-only error wants.
#
# A batch holds neighbours of one folder, in the order of their names, so a
# file added or removed moves only the later batches of its own folder. The
# sources named in VELLDESK_EDITED_SOURCES (paths from the top of the tree;
# scripts/build passes those the working tree has changed since it left
# main) compile on their own, each with a precompiled header of the Qt,
# QCoro and standard headers, and keep their place: an edit of one of them
# compiles that one source, not its batch of eight. A clean clone names
# none, so CI, the package and a first build compile batches only.
option(VELLDESK_UNITY_BUILD "Compile the libraries' sources in batches" ON)
set(VELLDESK_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch of the unity build")
set(VELLDESK_EDITED_SOURCES "" CACHE STRING "Sources compiled on their own for a quick edit loop")

# What nearly every source parses first, precompiled for the edited ones.
set(velldesk_edit_headers_core
  <QByteArray> <QDateTime> <QDebug> <QHash> <QLoggingCategory> <QMap> <QMetaType> <QObject> <QPointer>
  <QSet> <QString> <QStringList> <QTimer> <QUrl> <QVariant>
  <chrono> <functional> <map> <memory> <optional> <set> <string> <variant> <vector>)
set(velldesk_edit_headers_widgets
  <QColor> <QFont> <QHBoxLayout> <QIcon> <QLabel> <QPainter> <QPushButton> <QVBoxLayout> <QWidget>)

# velldesk_unity_build(<target>... [BATCH_SIZE n])
# BATCH_SIZE: fewer sources per batch, for targets whose sources each hold
# much code of their own (a batch's memory and time are about the sum of its
# sources' own and those of the headers they share).
function(velldesk_unity_build)
  cmake_parse_arguments(ARG "" "BATCH_SIZE" "" ${ARGN})
  set(size ${VELLDESK_UNITY_BATCH_SIZE})
  if(ARG_BATCH_SIZE AND ARG_BATCH_SIZE LESS size)
    set(size ${ARG_BATCH_SIZE})
  endif()
  if(VELLDESK_UNITY_BUILD)
    set_target_properties(${ARG_UNPARSED_ARGUMENTS} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    # GCC warns of a type from an anonymous namespace inside one that has
    # linkage (a coroutine's frame holding a file's own awaiter) unless it is
    # written in the main file, which a batched source no longer is. The
    # warning guards headers; each such type here is still one file's own.
    foreach(target IN LISTS ARG_UNPARSED_ARGUMENTS)
      target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
      # At the end of the folder's list file, when every source and its
      # properties are known (a deferred call reads its arguments then: the
      # target is spelled out now), once however often the target is named
      # here: the last size named holds.
      get_target_property(deferred ${target} VELLDESK_UNITY_BATCH)
      set_target_properties(${target} PROPERTIES VELLDESK_UNITY_BATCH ${size})
      if(NOT deferred)
        cmake_language(EVAL CODE "cmake_language(DEFER CALL velldesk_unity_groups [[${target}]])")
      endif()
    endforeach()
  endif()
endfunction()

# Puts each source of <target> that may share into a batch of its folder, of
# the size velldesk_unity_build last named for it; the edited ones are counted in their place but left out.
function(velldesk_unity_groups target)
  get_target_property(size ${target} VELLDESK_UNITY_BATCH)
  get_target_property(sources ${target} SOURCES)
  get_target_property(directory ${target} SOURCE_DIR)
  set(edited "")
  set(grouped "")
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    get_source_file_property(alone "${source}" SKIP_UNITY_BUILD_INCLUSION)
    if(alone)
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${directory}" NORMALIZE OUTPUT_VARIABLE absolute)
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${absolute}")
    cmake_path(GET relative PARENT_PATH folder)
    string(MAKE_C_IDENTIFIER "${folder}" key)
    if(NOT DEFINED placed_${key})
      set(placed_${key} 0)
    endif()
    if(relative IN_LIST VELLDESK_EDITED_SOURCES)
      list(APPEND edited "${source}")
    else()
      math(EXPR batch "${placed_${key}} / ${size}")
      set_source_files_properties("${source}" PROPERTIES UNITY_GROUP "${key}_${batch}")
      list(APPEND grouped "${source}")
    endif()
    math(EXPR placed_${key} "${placed_${key}} + 1")
  endforeach()
  if(edited)
    velldesk_edit_headers(${target} "${edited}")
  endif()
endfunction()

# Precompiles the headers that <target>'s edited sources parse first, in a
# target of its own with the same libraries and options (the compiler takes a
# precompiled header only where they match), and has those sources read it.
# The batches stay as they are: precompiled for the whole library, every
# batch of it would compile again the first time a source of it is edited.
function(velldesk_edit_headers target edited)
  set(headers ${velldesk_edit_headers_core})
  get_target_property(libraries ${target} LINK_LIBRARIES)
  if("Qt6::Widgets" IN_LIST libraries)
    list(APPEND headers ${velldesk_edit_headers_widgets})
  endif()
  set(pch ${target}EditHeaders)
  set(empty "${CMAKE_CURRENT_BINARY_DIR}/${pch}.cpp")
  if(NOT EXISTS "${empty}")
    file(WRITE "${empty}" "")
  endif()
  add_library(${pch} OBJECT "${empty}")
  set_target_properties(${pch} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  target_precompile_headers(${pch} PRIVATE ${headers})
  target_link_libraries(${pch} PRIVATE ${libraries})
  foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS INCLUDE_DIRECTORIES)
    get_target_property(value ${target} ${property})
    if(value)
      set_property(TARGET ${pch} APPEND PROPERTY ${property} ${value})
    endif()
  endforeach()
  set(header "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${pch}.dir/cmake_pch.hxx")
  set_source_files_properties(${edited} PROPERTIES
    COMPILE_OPTIONS "-include;${header}" OBJECT_DEPENDS "${header}.gch")
endfunction()

# velldesk_kit_area(<Area> [DEPS targets...] [PRIVATE_DEPS targets...])
# Builds VellDeskKit/<Area>/*.cpp into the static library VellDeskKit<Area>
# (alias VellDeskKit::<Area>). Headers are included as "<Area>/File.h" from the
# kit root, or "File.h" for the area's own files. DEPS are what the area's
# public headers need; PRIVATE_DEPS what only its sources use.
function(velldesk_kit_area area)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  set(dir "${CMAKE_CURRENT_SOURCE_DIR}/${area}")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS "${dir}/*.h")
  set(target VellDeskKit${area})
  if(sources)
    add_library(${target} STATIC ${sources} ${headers})
    target_include_directories(${target} PUBLIC
      "${CMAKE_CURRENT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS}
      PRIVATE ${ARG_PRIVATE_DEPS} velldesk_warnings velldesk_code_layout)
    velldesk_unity_build(${target})
  else()
    # An area that has no sources yet still exists for its dependents.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE
      "${CMAKE_CURRENT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
  endif()
  add_library(VellDeskKit::${area} ALIAS ${target})
endfunction()

# velldesk_area_tests(<Area> [DEPS targets...] [LOCK resource [SUITES names...] [SERIAL]]
#                     [SERIAL_SUITES names...])
# Builds tests/<Area>/*.cpp (any depth) into <Area>Tests, discovered by ctest.
# LOCK names a resource the area's tests hold one at a time (e.g. the shared
# sound server: two tests playing into one sink would hear each other) and
# becomes a label of the tests. With SUITES, only the tests of those suites
# (also as instantiated with parameters, "Prefix/Suite.Test") hold it; the
# rest of the area runs alongside everything else. SERIAL runs those tests
# with nothing else beside them.
function(velldesk_area_tests area)
  cmake_parse_arguments(ARG "SERIAL" "LOCK" "DEPS;SUITES;SERIAL_SUITES" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.h")
  if(NOT sources)
    return()
  endif()
  set(target ${area}Tests)
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} VellDeskTestSupport velldesk_warnings)
  set(properties LABELS ${area} TIMEOUT 300)
  if(ARG_LOCK AND NOT ARG_SUITES)
    list(APPEND properties RESOURCE_LOCK ${ARG_LOCK})
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
  # The lock is a label too, so a run can pick the tests that use a resource
  # (scripts/test runs those that hold "pulseaudio" once on each sound server).
  # gtest_discover_tests cannot pass a list-valued property: a file included
  # after its own one labels the discovered tests.
  if(ARG_LOCK)
    set(include "${CMAKE_CURRENT_BINARY_DIR}/${target}_lock_labels.cmake")
    if(ARG_SUITES)
      list(JOIN ARG_SUITES "|" suites)
      set(serial "")
      if(ARG_SERIAL)
        set(serial "RUN_SERIAL TRUE")
      endif()
      file(WRITE "${include}"
        "foreach(test IN LISTS ${target}_TESTS)\n"
        "  if(test MATCHES \"^([A-Za-z0-9_]+/)?(${suites})\\\\.\")\n"
        "    set_tests_properties(\"\${test}\" PROPERTIES RESOURCE_LOCK ${ARG_LOCK} ${serial} LABELS \"${area};${ARG_LOCK}\")\n"
        "  endif()\n"
        "endforeach()\n")
    else()
      file(WRITE "${include}"
        "if(${target}_TESTS)\n"
        "  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${area};${ARG_LOCK}\")\n"
        "endif()\n")
    endif()
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include}")
  endif()
  # SERIAL_SUITES: of the suites that hold the lock, those that run with
  # nothing at all beside them.
  if(ARG_SERIAL_SUITES)
    set(include "${CMAKE_CURRENT_BINARY_DIR}/${target}_serial.cmake")
    list(JOIN ARG_SERIAL_SUITES "|" suites)
    file(WRITE "${include}"
      "foreach(test IN LISTS ${target}_TESTS)\n"
      "  if(test MATCHES \"^([A-Za-z0-9_]+/)?(${suites})\\\\.\")\n"
      "    set_tests_properties(\"\${test}\" PROPERTIES RUN_SERIAL TRUE)\n"
      "  endif()\n"
      "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include}")
  endif()
endfunction()
