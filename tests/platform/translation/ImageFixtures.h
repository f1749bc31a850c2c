#pragma once

// Small picture files made in memory for the translation tests: PNG (our
// own encoder), BMP and GIF written byte by byte, JPEG through Qt. Every
// picture is a width x height grid whose colour is pixel_color(x, y).

#include <cstdint>
#include <string>
#include <vector>

using FileBytes = std::vector<char>;

struct FixtureColor {
	uint8_t red;
	uint8_t green;
	uint8_t blue;
	uint8_t alpha;
};

// A pattern with four clearly different colours in quadrants; with
// withAlpha the bottom-right quadrant is half transparent.
FixtureColor pixel_color(int x, int y, int width, int height, bool withAlpha);

FileBytes make_png(int width, int height, bool withAlpha);
FileBytes make_bmp(int width, int height, int bitsPerPixel);
FileBytes make_gif(int width, int height);
FileBytes make_jpeg(int width, int height);

// A PNG that is whole but declares width x height pixels of which it holds
// almost nothing.
FileBytes make_png_declaring(uint32_t width, uint32_t height);
// A GIF whose screen and image declare width x height.
FileBytes make_gif_declaring(uint16_t width, uint16_t height);

void write_bytes(const std::string& path, const FileBytes& bytes);
