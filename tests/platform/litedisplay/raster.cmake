# The light display's raster part: surfaces, fonts, text layout, pictures.
owltalk_test(lite_surface_test LABEL unit
  SOURCES LiteSurfaceTest.cpp
  DEPS platform_display_lite)
