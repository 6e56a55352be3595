# The image-loader fuzz target, built by scripts/fuzz-images into its own
# clang build (-DQUENARA_FUZZ=ON): the program's side of image loading with
# AddressSanitizer and libFuzzer. The decoder process it talks to is the one
# of the normal build (a process of its own, it needs no instrumentation).
# Not part of CI.
add_executable(image_loader_fuzzer ${CMAKE_SOURCE_DIR}/tests/fuzz/ImageLoaderFuzzer.cpp)
target_link_libraries(image_loader_fuzzer PRIVATE platform_core)
target_link_options(image_loader_fuzzer PRIVATE -fsanitize=fuzzer)

pkg_check_modules(LIBTIFF REQUIRED IMPORTED_TARGET libtiff-4)
add_executable(image_fuzz_seeds ${CMAKE_SOURCE_DIR}/tests/fuzz/ImageFuzzSeeds.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/DngWriter.cpp)
target_include_directories(image_fuzz_seeds PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(image_fuzz_seeds PRIVATE platform_core PkgConfig::LIBTIFF OpenImageIO::OpenImageIO)
