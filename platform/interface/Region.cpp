/*
 * Does set arithmetic on a list of disjoint, half-open integer boxes. Rects come in through
 * _ToBox, and the methods that give rects back subtract 1 from right and bottom to make them
 * inclusive again. Include and Exclude both rest on _Subtract: the first cuts the new box by the
 * stored ones, the second cuts the stored ones by the new box. Touching boxes are not merged, so
 * the same area can be held as different lists.
 */
#include <Region.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

// Returns false for a rect that covers no usable pixels. The inclusive right and bottom are
// floored and moved one on: (0.5, 0, 9.5, 9) becomes [0, 10) x [0, 10).
bool BRegion::_ToBox(BRect rect, Box* box)
{
	if (!rect.IsValid() || !std::isfinite(rect.left) || !std::isfinite(rect.right)
		|| !std::isfinite(rect.top) || !std::isfinite(rect.bottom)) {
		return false;
	}
	// Half the int32 range keeps the cast defined and leaves headroom for later offsets.
	auto clampInt = [](double value) {
		return static_cast<int32>(std::clamp(value, double(INT32_MIN / 2), double(INT32_MAX / 2)));
	};
	box->left = clampInt(std::floor(rect.left));
	box->top = clampInt(std::floor(rect.top));
	box->right = clampInt(std::floor(rect.right) + 1);
	box->bottom = clampInt(std::floor(rect.bottom) + 1);
	// A rect wholly beyond the clamp limits collapses to no width or height and is refused.
	return box->left < box->right && box->top < box->bottom;
}

// Appends what is left of one box, up to four disjoint pieces. Cutting [2, 4) x [2, 4) from [0,
// 10) x [0, 10) gives the full-width bands y 0 to 2 and 4 to 10, then x 0 to 2 and 4 to 10 within
// y 2 to 4.
void BRegion::_Subtract(const Box& from, const Box& cut, std::vector<Box>* out)
{
	if (cut.left >= from.right || cut.right <= from.left || cut.top >= from.bottom
		|| cut.bottom <= from.top) {
		out->push_back(from);
		return;
	}
	// Above, below, then the left and right parts of the band between.
	if (cut.top > from.top)
		out->push_back({from.left, from.top, from.right, cut.top});
	if (cut.bottom < from.bottom)
		out->push_back({from.left, cut.bottom, from.right, from.bottom});
	int32 top = std::max(from.top, cut.top);
	int32 bottom = std::min(from.bottom, cut.bottom);
	if (cut.left > from.left)
		out->push_back({from.left, top, cut.left, bottom});
	if (cut.right < from.right)
		out->push_back({cut.right, top, from.right, bottom});
}

BRegion::BRegion(BRect rect)
{
	Set(rect);
}

void BRegion::Set(BRect rect)
{
	fRects.clear();
	Box box;
	if (_ToBox(rect, &box))
		fRects.push_back(box);
}

void BRegion::MakeEmpty()
{
	fRects.clear();
}

void BRegion::Include(BRect rect)
{
	Box box;
	if (!_ToBox(rect, &box))
		return;
	// Keep the rects disjoint: add only the parts not yet covered.
	std::vector<Box> pieces = {box};
	for (const Box& existing : fRects) {
		std::vector<Box> left;
		for (const Box& piece : pieces)
			_Subtract(piece, existing, &left);
		pieces.swap(left);
		if (pieces.empty())
			return;
	}
	fRects.insert(fRects.end(), pieces.begin(), pieces.end());
}

void BRegion::Include(const BRegion* region)
{
	if (region == nullptr || region == this)
		return;
	for (int32 i = 0; i < region->CountRects(); i++)
		Include(region->RectAt(i));
}

void BRegion::Exclude(BRect rect)
{
	Box box;
	if (!_ToBox(rect, &box))
		return;
	std::vector<Box> result;
	for (const Box& existing : fRects)
		_Subtract(existing, box, &result);
	fRects.swap(result);
}

void BRegion::Exclude(const BRegion* region)
{
	if (region == nullptr)
		return;
	// Needed because the loop below replaces fRects, which would be the very list it walks.
	if (region == this) {
		MakeEmpty();
		return;
	}
	for (const Box& box : region->fRects) {
		std::vector<Box> result;
		for (const Box& existing : fRects)
			_Subtract(existing, box, &result);
		fRects.swap(result);
	}
}

void BRegion::IntersectWith(const BRegion* region)
{
	if (region == nullptr || region == this)
		return;
	// Both lists are disjoint, so their pairwise overlaps are too and can be stored as they are.
	std::vector<Box> result;
	for (const Box& mine : fRects) {
		for (const Box& theirs : region->fRects) {
			Box both = {std::max(mine.left, theirs.left), std::max(mine.top, theirs.top),
				std::min(mine.right, theirs.right), std::min(mine.bottom, theirs.bottom)};
			if (both.left < both.right && both.top < both.bottom)
				result.push_back(both);
		}
	}
	fRects.swap(result);
}

void BRegion::IntersectWith(BRect rect)
{
	// An invalid rect gives an empty region here, so the intersection becomes empty, whereas
	// Include and Exclude ignore such a rect.
	BRegion other(rect);
	IntersectWith(&other);
}

void BRegion::OffsetBy(float dx, float dy)
{
	// Rounds to whole pixels with halves away from zero: 2.5 moves by 3, -2.5 by -3.
	int32 x = static_cast<int32>(std::lround(dx));
	int32 y = static_cast<int32>(std::lround(dy));
	for (Box& box : fRects) {
		box.left += x;
		box.right += x;
		box.top += y;
		box.bottom += y;
	}
}

BRect BRegion::Frame() const
{
	if (fRects.empty())
		return BRect();
	Box frame = fRects.front();
	for (const Box& box : fRects) {
		frame.left = std::min(frame.left, box.left);
		frame.top = std::min(frame.top, box.top);
		frame.right = std::max(frame.right, box.right);
		frame.bottom = std::max(frame.bottom, box.bottom);
	}
	return BRect(frame.left, frame.top, frame.right - 1, frame.bottom - 1);
}

bool BRegion::Contains(BPoint point) const
{
	for (const Box& box : fRects) {
		if (point.x >= box.left && point.x < box.right && point.y >= box.top
			&& point.y < box.bottom) {
			return true;
		}
	}
	return false;
}

bool BRegion::Intersects(BRect rect) const
{
	Box test;
	if (!_ToBox(rect, &test))
		return false;
	for (const Box& box : fRects) {
		if (box.left < test.right && test.left < box.right && box.top < test.bottom
			&& test.top < box.bottom) {
			return true;
		}
	}
	return false;
}

BRect BRegion::RectAt(int32 index) const
{
	if (index < 0 || index >= CountRects())
		return BRect();
	const Box& box = fRects[static_cast<size_t>(index)];
	return BRect(box.left, box.top, box.right - 1, box.bottom - 1);
}

bool BRegion::operator==(const BRegion& other) const
{
	// Equal means that neither region has pixels outside the other; comparing the lists would fail
	// for one area cut up in two ways.
	BRegion difference(*this);
	difference.Exclude(&other);
	if (!difference.IsEmpty())
		return false;
	difference = other;
	difference.Exclude(this);
	return difference.IsEmpty();
}

void BRegion::PrintToStream() const
{
	std::printf("BRegion(%d rects)\n", CountRects());
	for (const Box& box : fRects)
		std::printf("  (%d, %d, %d, %d)\n", box.left, box.top, box.right - 1, box.bottom - 1);
}
