#pragma once

// The program's named pictures: their names, ids, sizes and colour spaces,
// and the code that draws each of them. Plain C++; the resource archiver
// and the review tool both use it.

#include "Canvas.h"

#include <vector>


enum class PictureSpace {
	kRGBA32,	// straight alpha
	kRGB32,		// opaque; the alpha byte is 255
};


struct PictureInfo {
	int id;
	const char* name;
	int width;
	int height;
	PictureSpace space;
	const char* description;
};


// The ten pictures, in id order (ids 0 to 9).
const std::vector<PictureInfo>& picture_list();

// Draws the picture with the given id, `scale` pixels to the picture's
// pixel (2: for a screen of twice the density); an empty 0 x 0 canvas for
// an unknown id.
Canvas draw_picture(int id, int scale = 1);
