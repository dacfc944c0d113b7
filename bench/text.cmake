# Text drawing: a warm-cache text and glyph rasterising into pages, beside FreeType rendering the
# same glyphs. The font writer of the tests builds the benchmark's fonts from DejaVu Sans.
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
qim_benchmark(text SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/text.cpp ${PROJECT_SOURCE_DIR}/tests/fixtures/fnt_writer.cpp
              DEPS qim_render PkgConfig::FREETYPE)
