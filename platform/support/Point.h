#pragma once

// BPoint: a position on the plane in floating-point coordinates, as views and
// windows use them (y grows downwards). A plain value; header only.

#include <SupportDefs.h>

class BPoint {
public:
	float x;
	float y;

	constexpr BPoint() : x(0.0f), y(0.0f) {}
	constexpr BPoint(float x, float y) : x(x), y(y) {}

	constexpr void Set(float newX, float newY)
	{
		x = newX;
		y = newY;
	}

	constexpr BPoint operator+(const BPoint& other) const { return BPoint(x + other.x, y + other.y); }
	constexpr BPoint operator-(const BPoint& other) const { return BPoint(x - other.x, y - other.y); }
	constexpr BPoint operator-() const { return BPoint(-x, -y); }
	constexpr BPoint& operator+=(const BPoint& other)
	{
		x += other.x;
		y += other.y;
		return *this;
	}
	constexpr BPoint& operator-=(const BPoint& other)
	{
		x -= other.x;
		y -= other.y;
		return *this;
	}
	constexpr bool operator==(const BPoint& other) const { return x == other.x && y == other.y; }
	constexpr bool operator!=(const BPoint& other) const { return !(*this == other); }

	// Writes "BPoint(x: 1.0, y: 2.0)" and a newline to standard output.
	void PrintToStream() const;
};

constexpr BPoint B_ORIGIN(0.0f, 0.0f);
