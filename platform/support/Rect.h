#pragma once

// BRect: an axis-aligned rectangle given by its edges. The edges are
// inclusive, as with pixel rectangles: BRect(0, 0, 15, 15) covers 16 × 16
// pixels while Width() answers 15. A rectangle is valid when right >= left and
// bottom >= top; the default one (0, 0, -1, -1) is not. A plain value.

#include <Point.h>

class BRect {
public:
	float left;
	float top;
	float right;
	float bottom;

	constexpr BRect() : left(0.0f), top(0.0f), right(-1.0f), bottom(-1.0f) {}
	constexpr BRect(float left, float top, float right, float bottom)
		: left(left), top(top), right(right), bottom(bottom) {}
	constexpr BRect(BPoint leftTop, BPoint rightBottom)
		: left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y) {}
	// A rectangle of the given width and height (as Width()/Height() count them).
	constexpr BRect(BPoint leftTop, float width, float height)
		: left(leftTop.x), top(leftTop.y), right(leftTop.x + width), bottom(leftTop.y + height) {}

	constexpr void Set(float newLeft, float newTop, float newRight, float newBottom)
	{
		left = newLeft;
		top = newTop;
		right = newRight;
		bottom = newBottom;
	}

	constexpr float Width() const { return right - left; }
	constexpr float Height() const { return bottom - top; }
	// Whole pixels covered, for integer sizes: IntegerWidth() + 1 columns.
	constexpr int32 IntegerWidth() const { return static_cast<int32>(right - left + 0.5f); }
	constexpr int32 IntegerHeight() const { return static_cast<int32>(bottom - top + 0.5f); }
	constexpr bool IsValid() const { return left <= right && top <= bottom; }

	constexpr BPoint LeftTop() const { return BPoint(left, top); }
	constexpr BPoint RightTop() const { return BPoint(right, top); }
	constexpr BPoint LeftBottom() const { return BPoint(left, bottom); }
	constexpr BPoint RightBottom() const { return BPoint(right, bottom); }
	constexpr void SetLeftTop(BPoint point) { left = point.x; top = point.y; }
	constexpr void SetRightBottom(BPoint point) { right = point.x; bottom = point.y; }
	constexpr void SetLeftBottom(BPoint point) { left = point.x; bottom = point.y; }
	constexpr void SetRightTop(BPoint point) { right = point.x; top = point.y; }

	// Moves by a distance, or moves the left-top corner to a place; the size
	// stays.
	constexpr BRect& OffsetBy(float dx, float dy)
	{
		left += dx;
		right += dx;
		top += dy;
		bottom += dy;
		return *this;
	}
	constexpr BRect& OffsetBy(BPoint delta) { return OffsetBy(delta.x, delta.y); }
	constexpr BRect& OffsetTo(float x, float y) { return OffsetBy(x - left, y - top); }
	constexpr BRect& OffsetTo(BPoint point) { return OffsetTo(point.x, point.y); }
	constexpr BRect OffsetByCopy(float dx, float dy) const { return BRect(*this).OffsetBy(dx, dy); }
	constexpr BRect OffsetByCopy(BPoint delta) const { return BRect(*this).OffsetBy(delta); }
	constexpr BRect OffsetToCopy(float x, float y) const { return BRect(*this).OffsetTo(x, y); }
	constexpr BRect OffsetToCopy(BPoint point) const { return BRect(*this).OffsetTo(point); }

	// Moves every edge inwards (negative values grow the rectangle).
	constexpr BRect& InsetBy(float dx, float dy)
	{
		left += dx;
		right -= dx;
		top += dy;
		bottom -= dy;
		return *this;
	}
	constexpr BRect& InsetBy(BPoint inset) { return InsetBy(inset.x, inset.y); }
	constexpr BRect InsetByCopy(float dx, float dy) const { return BRect(*this).InsetBy(dx, dy); }
	constexpr BRect InsetByCopy(BPoint inset) const { return BRect(*this).InsetBy(inset); }

	// Edges are inclusive: a point on the right edge is inside.
	constexpr bool Contains(BPoint point) const
	{
		return point.x >= left && point.x <= right && point.y >= top && point.y <= bottom;
	}
	// True when every part of `other` lies inside; an invalid rectangle is
	// contained nowhere.
	constexpr bool Contains(const BRect& other) const
	{
		return IsValid() && other.IsValid() && other.left >= left && other.right <= right
			&& other.top >= top && other.bottom <= bottom;
	}
	constexpr bool Intersects(const BRect& other) const
	{
		return IsValid() && other.IsValid() && other.left <= right && other.right >= left
			&& other.top <= bottom && other.bottom >= top;
	}

	// Intersection (invalid when they do not meet) and the smallest rectangle
	// holding both (an invalid operand is ignored).
	constexpr BRect operator&(const BRect& other) const
	{
		return BRect(max_c(left, other.left), max_c(top, other.top),
			min_c(right, other.right), min_c(bottom, other.bottom));
	}
	constexpr BRect operator|(const BRect& other) const
	{
		if (!IsValid())
			return other;
		if (!other.IsValid())
			return *this;
		return BRect(min_c(left, other.left), min_c(top, other.top),
			max_c(right, other.right), max_c(bottom, other.bottom));
	}
	constexpr BRect& operator&=(const BRect& other) { return *this = *this & other; }
	constexpr BRect& operator|=(const BRect& other) { return *this = *this | other; }

	constexpr bool operator==(const BRect& other) const
	{
		return left == other.left && top == other.top && right == other.right
			&& bottom == other.bottom;
	}
	constexpr bool operator!=(const BRect& other) const { return !(*this == other); }

	// Writes "BRect(l: 0.0, t: 0.0, r: 15.0, b: 15.0)" and a newline to
	// standard output.
	void PrintToStream() const;
};
