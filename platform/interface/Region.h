#pragma once

// BRegion: a set of pixels made of non-overlapping rectangles. Rects are
// inclusive as BRect is, on whole pixels: fractional edges are rounded out
// to the pixels they touch. A plain value; not thread-safe.

#include <Rect.h>

#include <vector>

class BRegion {
public:
	BRegion() = default;
	explicit BRegion(BRect rect);
	BRegion(const BRegion& other) = default;
	BRegion& operator=(const BRegion& other) = default;

	void Set(BRect rect);
	void MakeEmpty();
	void Include(BRect rect);
	void Include(const BRegion* region);
	void Exclude(BRect rect);
	void Exclude(const BRegion* region);
	void IntersectWith(const BRegion* region);
	void IntersectWith(BRect rect);
	void OffsetBy(float dx, float dy);

	// The smallest rect holding the region (invalid when empty).
	BRect Frame() const;
	bool Contains(BPoint point) const;
	bool Intersects(BRect rect) const;
	bool IsEmpty() const { return fRects.empty(); }
	int32 CountRects() const { return static_cast<int32>(fRects.size()); }
	BRect RectAt(int32 index) const;

	bool operator==(const BRegion& other) const;

	void PrintToStream() const;

private:
	// Half-open integer boxes: [left, right) x [top, bottom).
	struct Box {
		int32 left;
		int32 top;
		int32 right;
		int32 bottom;
	};
	static bool _ToBox(BRect rect, Box* box);
	static void _Subtract(const Box& from, const Box& cut, std::vector<Box>* out);

	std::vector<Box> fRects;
};
