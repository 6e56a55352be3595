find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(TBB CONFIG REQUIRED)
# Portable vectors with run-time dispatch for the kernels' hot loops.
find_package(hwy CONFIG REQUIRED)
find_package(OpenSSL REQUIRED)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
pkg_check_modules(LIBRAW REQUIRED IMPORTED_TARGET libraw_r)
find_package(OpenImageIO CONFIG REQUIRED)
# The reduced JPEG decode (DCT scaling), which the image library does not offer.
find_package(JPEG REQUIRED)
find_library(LOKI_LIB NAMES loki REQUIRED)
find_package(dlib CONFIG REQUIRED)
# Metadata the image encoder drops (ISO in TIFF, EXIF in PNG and JPEG 2000).
pkg_check_modules(EXIV2 REQUIRED IMPORTED_TARGET exiv2)
# HEIF photographs at their own depth, with their profile and EXIF items.
pkg_check_modules(LIBHEIF REQUIRED IMPORTED_TARGET libheif)
# A TIFF result's pixels in its EXIF block's byte order (the encoder writes one).
pkg_check_modules(LIBTIFF REQUIRED IMPORTED_TARGET libtiff-4)
# The interface: widgets built in code, no QML, no Designer files, no moc.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Test OpenGL OpenGLWidgets DBus Network PrintSupport)
# The display layer reads the display's ICC profile from the X server.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)

if(QUENARA_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  # A checkout elsewhere (a worktree) names the shared folder with -DQUENARA_TESTDATA=...
  if(NOT DEFINED QUENARA_TESTDATA)
    get_filename_component(QUENARA_TESTDATA "${CMAKE_SOURCE_DIR}/../shared/testdata" ABSOLUTE)
  endif()
endif()
if(QUENARA_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
