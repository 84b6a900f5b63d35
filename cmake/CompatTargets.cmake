# Helpers that keep each folder's CMakeLists short: a folder's sources are found by glob,
# so adding a file never means editing a shared list.
include(GoogleTest)

# compat_glob_sources(<out-var> <dir>): every .cpp under <dir>, re-globbed when files appear.
function(compat_glob_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# compat_add_test_suite(<name> <dir> [LIBS ...]): one gtest executable per test folder;
# every test runs in its own process so report-once gates start fresh.
function(compat_add_test_suite name dir)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  compat_glob_sources(test_sources "${dir}")
  if(NOT test_sources)
    return()
  endif()
  add_executable(${name} ${test_sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "COMPAT_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()
