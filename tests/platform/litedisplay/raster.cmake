# The light display's raster part: surfaces, fonts, text layout, pictures.
owltalk_test(lite_surface_test LABEL unit
  SOURCES LiteSurfaceTest.cpp
  DEPS platform_display_lite)
owltalk_test(lite_fonts_test LABEL unit
  SOURCES LiteFontsTest.cpp
  DEPS platform_display_lite)
owltalk_test(lite_fonts_fallback_test LABEL unit
  SOURCES LiteFontsFallbackTest.cpp
  DEPS platform_display_lite)
owltalk_test(lite_text_layout_test LABEL unit
  SOURCES LiteTextLayoutTest.cpp
  DEPS platform_display_lite)
# PNG files for the decoder's cases are written with libpng itself.
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)
owltalk_test(lite_image_decoder_test LABEL unit
  SOURCES LiteImageDecoderTest.cpp
  DEPS platform_display_lite PNG::PNG ZLIB::ZLIB)
