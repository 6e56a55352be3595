# cmake -DSOURCE_DIR=... -DLISTED="a.cpp;b.cpp" -P CheckExtensionVariant.cmake
# Fails when a source of the twice-built libraries reads vx::kExtensionBuild
# but is not in the extension's variant list (extension/CMakeLists.txt).
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/app/*.cpp ${SOURCE_DIR}/ui/*.cpp)
set(missing)
foreach(s ${sources})
  file(READ ${SOURCE_DIR}/${s} text)
  string(FIND "${text}" "kExtensionBuild" at)
  if(NOT at EQUAL -1)
    list(FIND LISTED ${s} listed)
    if(listed EQUAL -1)
      list(APPEND missing ${s})
    endif()
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "Read kExtensionBuild but are not built for the extension: ${missing}")
endif()
