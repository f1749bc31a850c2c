#pragma once

// Lays out every picture for review: the eight status icons and the two
// larger pictures at 4x (nearest neighbour, so single pixels show) on a
// checkerboard, then all ten at 1x on white, on the panel grey and on a dark
// background. Rows are top to bottom, RGBA bytes.

#include <cstdint>
#include <vector>


struct SheetPicture {
	int width;
	int height;
	std::vector<uint8_t> rgba;	// straight alpha
};


struct ContactSheet {
	int width;
	int height;
	std::vector<uint8_t> rgba;
};


ContactSheet make_contact_sheet(const std::vector<SheetPicture>& pictures);
