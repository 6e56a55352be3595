# The metadata fuzz target, part of the suite (label "fuzz"): the metadata
# road's own code built once more with AddressSanitizer and UBSan into a small
# executable of its own, over a seed corpus of camera blocks and a fixed
# number of mutants (tests/fuzz/MetadataFuzzer.cpp). The libraries it calls
# (exiv2 and its XMP toolkit, zlib, the encoders that make the images it
# writes onto) are the system's, not instrumented: what they read out of
# bounds is theirs, what our code does around them is checked.
#   ctest -L fuzz                      or   build/tests/metadata_fuzzer [--mutations N] [file...]

# The one list of what the target compiles with the sanitizers: every source
# of the metadata road, and the few of the platform it stands on.
file(GLOB QUENARA_METADATA_FUZZ_ROAD CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/metadata/*.cpp)
set(QUENARA_METADATA_FUZZ_SOURCES
  ${QUENARA_METADATA_FUZZ_ROAD}
  ${CMAKE_SOURCE_DIR}/platform/Error.cpp
  ${CMAKE_SOURCE_DIR}/platform/Hash.cpp
  ${CMAKE_SOURCE_DIR}/platform/Log.cpp
  ${CMAKE_SOURCE_DIR}/platform/TextEncoding.cpp
  ${CMAKE_SOURCE_DIR}/platform/Value.cpp)

# A ThreadSanitizer build cannot take AddressSanitizer as well.
if(NOT QUENARA_SANITIZE STREQUAL "thread")
  add_executable(metadata_fuzzer
    ${CMAKE_SOURCE_DIR}/tests/fuzz/MetadataFuzzer.cpp
    ${CMAKE_SOURCE_DIR}/tests/fuzz/MetadataChecks.cpp
    ${CMAKE_SOURCE_DIR}/tests/fuzz/MetadataFuzzSeeds.cpp
    ${CMAKE_SOURCE_DIR}/tests/fuzz/MetadataMutator.cpp
    ${CMAKE_SOURCE_DIR}/tests/fuzz/MetadataValues.cpp
    ${QUENARA_METADATA_FUZZ_SOURCES})
  target_include_directories(metadata_fuzzer PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  # Seeds and kept inputs are held against exiftool through the suite's oracle.
  target_compile_definitions(metadata_fuzzer PRIVATE
    QUENARA_METADATA_ORACLE="${CMAKE_SOURCE_DIR}/scripts/metadata_oracle.py")
  target_compile_options(metadata_fuzzer PRIVATE -g -O1 -fno-omit-frame-pointer
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize-recover=address)
  target_link_options(metadata_fuzzer PRIVATE -fsanitize=address,undefined)
  pkg_check_modules(LIBWEBP REQUIRED IMPORTED_TARGET libwebp)
  target_link_libraries(metadata_fuzzer PRIVATE PkgConfig::EXIV2 ZLIB::ZLIB OpenSSL::Crypto JPEG::JPEG
    PkgConfig::LIBWEBP PkgConfig::LIBTIFF Threads::Threads)
  set_target_properties(metadata_fuzzer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

  # Seconds on a 2-core machine under load; the findings go to the build folder.
  add_test(NAME MetadataFuzzer
    COMMAND metadata_fuzzer --mutations 1500 --findings ${CMAKE_CURRENT_BINARY_DIR}/metadata-fuzz-findings)
  set_tests_properties(MetadataFuzzer PROPERTIES LABELS fuzz TIMEOUT 600)
  # A huge allocation a file asks for fails as it does in the release build
  # (the road catches what is thrown); the libraries' leaks are theirs.
  quenara_test_environment(MetadataFuzzer
    "ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=1024:quarantine_size_mb=64:malloc_context_size=10:detect_leaks=1"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp"
    UBSAN_OPTIONS=print_stacktrace=1)
endif()
