# Every target is a folder: its sources are the folder's .cpp files, so adding a
# class never needs an edit here.
function(quenara_sources out)
  set(all)
  foreach(dir ${ARGN})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
    list(APPEND all ${found})
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# quenara_library(name DIRS dir... DEPS target...)
# A folder without sources yet gives an interface target, so dependants link already.
function(quenara_library name)
  cmake_parse_arguments(A "" "" "DIRS;DEPS;PRIVATE_DEPS" ${ARGN})
  quenara_sources(srcs ${A_DIRS})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

# What every test of a sanitizer build runs with: the reports the runtime is
# told to leave out (leaks and races inside the libraries we do not build).
set(QUENARA_SANITIZER_TEST_ENV)
if(QUENARA_SANITIZE STREQUAL "thread")
  set(QUENARA_SANITIZER_TEST_ENV "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/tsan.supp")
elseif(QUENARA_SANITIZE STREQUAL "address")
  set(QUENARA_SANITIZER_TEST_ENV "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp")
endif()

# A sanitizer build's tests run several times slower, and a busy machine slows
# them further: there each test gets a limit of its own, which a run's default
# (`ctest --timeout 600`) does not cut short. A limit set before stays.
set(QUENARA_SANITIZER_TEST_TIMEOUT)
if(QUENARA_SANITIZE)
  set(QUENARA_SANITIZER_TEST_TIMEOUT 1800)
endif()

# quenara_test_environment(test k=v...): a hand-written test's environment,
# with what the sanitizer build adds.
function(quenara_test_environment test)
  set(env ${ARGN} ${QUENARA_SANITIZER_TEST_ENV})
  set_tests_properties(${test} PROPERTIES ENVIRONMENT "${env}")
  get_test_property(${test} TIMEOUT limit)
  if(QUENARA_SANITIZER_TEST_TIMEOUT AND NOT limit)
    set_tests_properties(${test} PROPERTIES TIMEOUT ${QUENARA_SANITIZER_TEST_TIMEOUT})
  endif()
endfunction()

# quenara_test(name DIRS dir... DEPS target... [LABELS l...] [ENV k=v...] [MAIN file])
# One executable per target; each test case is its own ctest entry. MAIN replaces
# the plain entry (the widget tests' entry makes the QApplication).
function(quenara_test name)
  cmake_parse_arguments(A "" "MAIN" "DIRS;DEPS;LABELS;ENV" ${ARGN})
  quenara_sources(srcs ${A_DIRS})
  if(NOT srcs)
    return()
  endif()
  if(NOT A_MAIN)
    set(A_MAIN ${CMAKE_SOURCE_DIR}/tests/support/TestMain.cpp)
  endif()
  add_executable(${name} ${srcs} ${A_MAIN})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    QUENARA_TESTDATA="${QUENARA_TESTDATA}"
    QUENARA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    # Listing the tests of a large executable on a busy 2-core machine can take seconds.
    DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS "${A_LABELS}")
  # Discovery hands a property's list on as separate words, which keeps only
  # the first variable of an environment: a script of our own, read after the
  # discovered tests, gives them the whole environment.
  set(env ${A_ENV} ${QUENARA_SANITIZER_TEST_ENV})
  set(properties "")
  if(env)
    string(APPEND properties " ENVIRONMENT [==[${env}]==]")
  endif()
  if(QUENARA_SANITIZER_TEST_TIMEOUT)
    string(APPEND properties " TIMEOUT ${QUENARA_SANITIZER_TEST_TIMEOUT}")
  endif()
  if(properties)
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake")
    file(WRITE "${script}"
      "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES${properties})\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
  endif()
endfunction()
