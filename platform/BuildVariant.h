#pragma once
// Which of the two programs this code is compiled into: the desktop
// application, or the photo-library editing extension, which compiles the
// interface and application libraries a second time with
// QUENARA_EXTENSION_BUILD=1 (extension/CMakeLists.txt). The choice is made
// when compiling; there is no switch at run time.
//
// Read kExtensionBuild only in .cpp files of libraries that are built twice
// (ui_toolkit, ui_canvas, ui_panels, app): a header or a library built once would give
// one answer to both programs.

#ifndef QUENARA_EXTENSION_BUILD
#define QUENARA_EXTENSION_BUILD 0
#endif

namespace vx {

inline constexpr bool kExtensionBuild = QUENARA_EXTENSION_BUILD != 0;

}  // namespace vx
