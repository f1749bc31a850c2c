# The light display's raster part: surfaces, fonts and text (FreeType, and
# fontconfig only when the DejaVu files are missing), PNG pictures (libpng).
find_package(Freetype REQUIRED)
find_package(PNG REQUIRED)
find_package(Fontconfig REQUIRED)
list(APPEND LITE_DISPLAY_SOURCES
  LiteSurface.cpp
  LiteSurfaceCoverage.cpp
  LiteGlyphs.cpp
  LiteFonts.cpp
  LiteTextLayout.cpp
  LiteImageDecoder.cpp)
list(APPEND LITE_DISPLAY_LIBRARIES Freetype::Freetype PNG::PNG Fontconfig::Fontconfig)
