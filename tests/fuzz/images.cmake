# The image-loader fuzz target, built by scripts/fuzz-images into its own
# clang build (-DQUENARA_FUZZ=ON): the program's code and the decoder process
# with AddressSanitizer, the fuzz target with libFuzzer. Not part of CI.
add_executable(image_loader_fuzzer ${CMAKE_SOURCE_DIR}/tests/fuzz/ImageLoaderFuzzer.cpp)
target_link_libraries(image_loader_fuzzer PRIVATE engine)
target_link_options(image_loader_fuzzer PRIVATE -fsanitize=fuzzer)
add_dependencies(image_loader_fuzzer quenara-decoder)

pkg_check_modules(LIBTIFF REQUIRED IMPORTED_TARGET libtiff-4)
add_executable(image_fuzz_seeds ${CMAKE_SOURCE_DIR}/tests/fuzz/ImageFuzzSeeds.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/DngWriter.cpp)
target_include_directories(image_fuzz_seeds PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(image_fuzz_seeds PRIVATE platform_core PkgConfig::LIBTIFF OpenImageIO::OpenImageIO)
