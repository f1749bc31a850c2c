// BRegion: the pixel sets that clipping is made of.

#include <Region.h>

#include <gtest/gtest.h>

namespace {

// Checks region arithmetic by counting pixels. Area adds up the rectangles a region reports, with
// 1 added to width and height because edges are inclusive, so the sum is right only while those
// rectangles don't overlap.
int64 Area(const BRegion& region)
{
	int64 area = 0;
	for (int32 i = 0; i < region.CountRects(); i++) {
		BRect rect = region.RectAt(i);
		area += static_cast<int64>(rect.IntegerWidth() + 1) * (rect.IntegerHeight() + 1);
	}
	return area;
}

TEST(RegionTest, IncludeExcludeAndIntersect_KeepDisjointPixels)
{
	BRegion region(BRect(0, 0, 9, 9));
	region.Include(BRect(5, 5, 14, 14));
	EXPECT_EQ(Area(region), 100 + 100 - 25);
	EXPECT_EQ(region.Frame(), BRect(0, 0, 14, 14));
	EXPECT_TRUE(region.Contains(BPoint(12, 12)));
	EXPECT_FALSE(region.Contains(BPoint(12, 2)));

	// Each 10 x 10 square loses 7 x 7 pixels, and 25 of those are shared: 49 + 49 - 25 = 73.
	region.Exclude(BRect(3, 3, 11, 11));
	// The cut overlaps 73 of the region's pixels.
	EXPECT_EQ(Area(region), 175 - 73);
	EXPECT_FALSE(region.Contains(BPoint(6, 6)));
	EXPECT_TRUE(region.Contains(BPoint(0, 0)));
	EXPECT_TRUE(region.Intersects(BRect(13, 13, 20, 20)));
	EXPECT_FALSE(region.Intersects(BRect(20, 20, 30, 30)));

	BRegion other(BRect(0, 0, 4, 4));
	region.IntersectWith(&other);
	// The earlier cut began at 3, so of these 25 pixels the 2 x 2 corner is gone.
	EXPECT_EQ(Area(region), 25 - 4);

	region.OffsetBy(10, 0);
	EXPECT_EQ(region.Frame(), BRect(10, 0, 14, 4));
	EXPECT_TRUE(region == region);
	BRegion empty;
	EXPECT_TRUE(empty.IsEmpty());
	EXPECT_FALSE(empty.Frame().IsValid());
	empty.Include(BRect(5, 5, 1, 1));
	EXPECT_TRUE(empty.IsEmpty());
}

}  // namespace
