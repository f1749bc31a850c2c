#pragma once

// A small stroke alphabet of our own for lettering the logo: each glyph is
// a few centre lines (straight strokes and elliptical arcs) in units of the
// cap height, drawn with round ends at a chosen stroke width. It holds only
// the letters the artwork needs ("OwlTalk"); other characters are skipped.

#include "Shape.h"

#include <string>


struct LetteringStyle {
	float capHeight;	// pixels from the baseline to the top of a capital
	float strokeWidth;	// pixels
	float spacing;		// pixels between the centre lines of neighbouring glyphs
};


// The outline of the text with its baseline at y = baseline and its left
// ink edge at x = left.
Shape lettering_shape(const std::string& text, float left, float baseline,
	const LetteringStyle& style);

// Width of the ink the text covers, stroke included.
float lettering_width(const std::string& text, const LetteringStyle& style);
