# Helpers that keep each folder's CMakeLists short: a folder's sources are found by glob,
# so adding a file never means editing a shared list.
include(GoogleTest)

# compat_glob_sources(<out-var> <dir>): every .cpp under <dir>, re-globbed when files appear.
function(compat_glob_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# An empty translation unit for the link checks, whose objects all come from an archive.
set(COMPAT_LINK_CHECK_SOURCE "${CMAKE_BINARY_DIR}/compat_link_check.cpp")
if(NOT EXISTS "${COMPAT_LINK_CHECK_SOURCE}")
  file(WRITE "${COMPAT_LINK_CHECK_SOURCE}" "// Empty: a link check takes every object from its layer's archive.\n")
endif()

# Builds every link check: `cmake --build --preset dev --target compat_link_checks`.
add_custom_target(compat_link_checks)

# compat_add_layer(<target> <dir> [DEPENDS <lower layer targets>...] [INCLUDES <dir>...]
#                  [EXCLUDE <regex>]):
# one library per layer folder, linked to the layers below it and to nothing else; EXCLUDE leaves
# out the sources that another target of the folder builds.
#
# A folder with sources gives a static library plus a link check: a shared object made of every
# object of the archive, linked with only the declared dependencies and -Wl,--no-undefined, so a
# call into a layer that is not declared (a higher one) fails the build. A folder without sources
# yet gives an interface library with the same links; the first .cpp added turns it into a static
# library at the next build (the glob is re-checked).
function(compat_add_layer target dir)
  cmake_parse_arguments(ARG "" "EXCLUDE" "DEPENDS;INCLUDES" ${ARGN})
  compat_glob_sources(sources "${dir}")
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
    target_include_directories(${target} PUBLIC ${ARG_INCLUDES})
    add_library(${target}_link_check SHARED "${COMPAT_LINK_CHECK_SOURCE}")
    target_link_libraries(${target}_link_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
    target_link_options(${target}_link_check PRIVATE -Wl,--no-undefined)
    add_dependencies(compat_link_checks ${target}_link_check)
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${ARG_DEPENDS})
    target_include_directories(${target} INTERFACE ${ARG_INCLUDES})
  endif()
endfunction()

# Every test binary links the shared test support: its main() installs the listener that puts
# the process-wide state back before each test (see tests/support/test_main.cpp).
# compat_add_test_suite(<name> <dir> [LIBS ...]): one gtest executable per test folder; ctest
# runs every test in its own process, and a binary run directly passes as well.
function(compat_add_test_suite name dir)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  compat_glob_sources(test_sources "${dir}")
  if(NOT test_sources)
    return()
  endif()
  add_executable(${name} ${test_sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} compat_test_support GTest::gtest)
  # The tests whose suites are named *ManyProcesses run many compat-host processes at once for
  # many rounds: what they show (the processes' locking) is the same in every build, so the
  # sanitizer builds, slow at starting processes, leave them to the plain build and Wine.
  set(filter)
  if(COMPAT_SANITIZE OR COMPAT_SANITIZE_THREAD)
    set(filter TEST_FILTER "-*ManyProcesses.*")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST ${filter}
    PROPERTIES ENVIRONMENT "COMPAT_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()
