# The extension is built from the application's own sources. Only the sources
# that read the build switch (vx::kExtensionBuild, platform/BuildVariant.h)
# differ between the two programs; they are compiled a second time with
# QUENARA_EXTENSION_BUILD=1 and linked into the extension's programs as
# objects, ahead of the libraries. A linker takes an archive member only for a
# symbol still undefined, and each of these objects defines exactly what its
# library twin does, so the twin is never taken. Everything else is the
# application's libraries as they are.
#
# quenara_extension_variant(name SOURCES file... DEPS target...) makes the
# interface target `name`: linking it gives a program the extension's build.
function(quenara_extension_variant name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  set(files)
  foreach(s ${A_SOURCES})
    list(APPEND files ${CMAKE_SOURCE_DIR}/${s})
  endforeach()
  add_library(${name}_objects OBJECT ${files})
  target_link_libraries(${name}_objects PRIVATE ${A_DEPS})
  target_compile_definitions(${name}_objects PRIVATE QUENARA_EXTENSION_BUILD=1
    QUENARA_VERSION="${PROJECT_VERSION}" QUENARA_WEBSITE="${QUENARA_WEBSITE}"
    QUENARA_STORE_APPLICATIONS="${QUENARA_STORE_APPLICATIONS}")
  add_library(${name} INTERFACE)
  target_sources(${name} INTERFACE $<TARGET_OBJECTS:${name}_objects>)
  target_link_libraries(${name} INTERFACE ${A_DEPS})
  add_dependencies(${name} ${name}_objects)
endfunction()
