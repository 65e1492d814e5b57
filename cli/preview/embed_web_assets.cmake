# Writes a C++ source that holds every file of the page as bytes, with its name
# and content type: cmake -DWEB_DIR=... -DOUTPUT=... -P embed_web_assets.cmake
# The list of files is read from WEB_DIR at build time, so adding a file to
# web/ needs no change here.
file(GLOB_RECURSE files RELATIVE "${WEB_DIR}" "${WEB_DIR}/*")
list(SORT files)

set(arrays "")
set(table "")
set(index 0)
foreach(name IN LISTS files)
  get_filename_component(extension "${name}" LAST_EXT)
  if(extension STREQUAL ".html")
    set(type "text/html; charset=utf-8")
  elseif(extension STREQUAL ".css")
    set(type "text/css; charset=utf-8")
  elseif(extension STREQUAL ".js")
    set(type "text/javascript; charset=utf-8")
  elseif(extension STREQUAL ".svg")
    set(type "image/svg+xml")
  else()
    message(FATAL_ERROR "embed_web_assets: no content type for ${name}")
  endif()
  file(READ "${WEB_DIR}/${name}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND arrays "const char kAsset${index}[] = {${bytes}'\\0'};\n")
  string(APPEND table "    {\"${name}\", \"${type}\", std::string_view(kAsset${index}, ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()

set(source "// Generated from cli/preview/web/ by embed_web_assets.cmake; do not edit.
#include \"cli/preview/web_assets.h\"

#include <iterator>

namespace vozezuva::cli::preview {
namespace {

${arrays}
const WebAsset kAssets[] = {
${table}};

}  // namespace

const WebAsset *findWebAsset(std::string_view name) {
    for (const WebAsset &asset : kAssets) {
        if (asset.name == name) return &asset;
    }
    return nullptr;
}

}  // namespace vozezuva::cli::preview
")
# Rewrite only when the text changed, so an unchanged page rebuilds nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
else()
  set(previous "")
endif()
if(NOT previous STREQUAL source)
  file(WRITE "${OUTPUT}" "${source}")
endif()
