/*
 * Draws the artwork as layered vector shapes: suns with badges for the 18 x 16 status icons, an
 * owl logo with lettering, and a shirt and tie. The drawing function at the end picks a painter by
 * id; each painter makes its own canvas and composites fills from back to front, so later fills
 * hide earlier ones. Badges first erase a slightly grown copy of their outline, which leaves a
 * transparent gap around them, and must therefore come after whatever they overlap. Coordinates
 * are in picture units and scale only sets pixel density. The picture table's sizes and ids have
 * to agree with the painters.
 */
#include "Pictures.h"

#include "Lettering.h"

#include <cmath>


namespace {

constexpr float kPi = 3.14159265358979f;


// The colours of one kind of sun.
struct SunColors {
	// Palettes are filled in by position, so the order of these fields is the order of the colours
	// in the tables below.
	Color light;	// disc centre
	Color dark;		// disc edge
	Color rays;
	// Used at full strength around the disc but at 0.55 opacity around the rays.
	Color outline;
	Color face;
};


// The palettes are set up by running Color::Hex at start-up, so draw pictures from main onwards,
// not from another file's static initialiser.
const SunColors kYellowSun = {
	Color::Hex(0xfff27a), Color::Hex(0xffc21a), Color::Hex(0xffb300),
	Color::Hex(0xc97800), Color::Hex(0x6b3b00)};
const SunColors kBlueSun = {
	Color::Hex(0xc4e0ff), Color::Hex(0x5b9cf0), Color::Hex(0x4f8fe8),
	Color::Hex(0x1f55a8), Color::Hex(0x0f2a57)};
const SunColors kGreySun = {
	Color::Hex(0xf0f0f0), Color::Hex(0xb4b4b4), Color::Hex(0xa8a8a8),
	Color::Hex(0x707070), Color::Hex(0x505050)};


struct SunGeometry {
	float centerX;
	float centerY;
	float radius;		// the disc
	float rayInner;		// where rays start
	float rayOuter;		// where their tips are
	float rayHalfWidth;	// half the width of a ray at its base
};


// Centre (8, 8) with tips at 7.85 spans 0.15 to 15.85, just inside the 16 unit height; the two
// spare columns of the 18 unit width are on the right.
const SunGeometry kStatusSun = {8, 8, 5.0f, 5.6f, 7.85f, 1.15f};


// Builds eight triangles 45 degrees apart, each standing on a base at rayInner with its tip at
// rayOuter. For the status sun, i = 0 gives the tip (15.85, 8) and base corners (13.6, 9.15) and
// (13.6, 6.85).
Shape
sun_rays(const SunGeometry& sun)
{
	// A distance of 1e9 everywhere means "far outside", an empty shape that the unions can start
	// from.
	Shape rays([](float, float) { return 1e9f; });
	for (int i = 0; i < 8; i++) {
		float angle = i * kPi / 4;
		float dx = std::cos(angle);
		float dy = std::sin(angle);
		Point tip = {sun.centerX + dx * sun.rayOuter, sun.centerY + dy * sun.rayOuter};
		Point baseCenter = {sun.centerX + dx * sun.rayInner, sun.centerY + dy * sun.rayInner};
		// (-dy, dx) is the ray's direction turned by 90 degrees, so the base runs square to the
		// ray at every angle.
		Point left = {baseCenter.x - dy * sun.rayHalfWidth, baseCenter.y + dx * sun.rayHalfWidth};
		Point right = {baseCenter.x + dy * sun.rayHalfWidth, baseCenter.y - dx * sun.rayHalfWidth};
		rays = rays.Union(Shape::Polygon({left, tip, right}));
	}
	return rays;
}


// Paints rays, then disc, then rim. The features of the face are left to the caller, since they
// differ between icons.
void
draw_sun_body(Canvas& canvas, const SunGeometry& sun, const SunColors& colors)
{
	canvas.Fill(sun_rays(sun), colors.rays);
	canvas.Fill(sun_rays(sun).Outline(0.6f), colors.outline, 0.55f);
	Shape disc = Shape::Circle(sun.centerX, sun.centerY, sun.radius);
	// The highlight sits up and to the left of the centre. The farthest point of a disc of radius
	// 5 is then about 5 + 2.41 = 7.41 away, just within the gradient radius of 7.5, so the dark
	// colour is reached only at the lower right rim.
	canvas.Fill(disc, Paint::Radial({sun.centerX - 1.6f, sun.centerY - 1.8f},
		sun.radius * 1.5f, colors.light, colors.dark));
	// Outline centres its band on the edge, so the circle is first reduced by half the band: 4.55
	// with a 0.9 band covers 4.1 to 5.0 and does not widen the disc.
	canvas.Fill(Shape::Circle(sun.centerX, sun.centerY, sun.radius - 0.45f).Outline(0.9f),
		colors.outline);
}


void
draw_eyes(Canvas& canvas, const SunGeometry& sun, const Color& color)
{
	canvas.Fill(Shape::Ellipse(sun.centerX - 1.7f, sun.centerY - 1.3f, 0.8f, 1.0f), color);
	canvas.Fill(Shape::Ellipse(sun.centerX + 1.7f, sun.centerY - 1.3f, 0.8f, 1.0f), color);
}


void
draw_smile(Canvas& canvas, const SunGeometry& sun, const Color& color)
{
	// Angles run clockwise on screen with 90 pointing down, so 28 to 152 is the lower part of the
	// ellipse: a smile. Negating them would turn it into a frown.
	canvas.Fill(Shape::Arc(sun.centerX, sun.centerY + 0.1f, 2.8f, 2.4f, 28, 152, 1.05f),
		color);
}


void
draw_smiling_sun(Canvas& canvas, const SunColors& colors)
{
	draw_sun_body(canvas, kStatusSun, colors);
	draw_eyes(canvas, kStatusSun, colors.face);
	draw_smile(canvas, kStatusSun, colors.face);
}


// The sun is moved up and left to make room for the cloud. No smile is drawn, as the cloud would
// cover it.
void
draw_busy_sun(Canvas& canvas)
{
	SunGeometry sun = kStatusSun;
	sun.centerX = 7.5f;
	sun.centerY = 7;
	draw_sun_body(canvas, sun, kYellowSun);
	draw_eyes(canvas, sun, kYellowSun.face);

	Shape cloud = Shape::Circle(6.2f, 11.2f, 3.2f)
		.Union(Shape::Circle(10.6f, 10.0f, 3.6f))
		.Union(Shape::Circle(14.3f, 12.0f, 2.9f))
		.Union(Shape::RoundRect(2.0f, 11.0f, 17.2f, 15.4f, 2.2f));
	// A thin clear gap sets the cloud off the sun behind it.
	canvas.Erase(cloud.Grow(0.7f));
	canvas.Fill(cloud, Paint::Linear({0, 7}, Color::Hex(0xd6e8ff), {0, 15.5f},
		Color::Hex(0x5d95e6)));
	// Shrinking by half the band width keeps the whole line inside the cloud, so it does not eat
	// into the cleared gap. The badges below use the same pairing of Grow and Outline.
	canvas.Fill(cloud.Grow(-0.45f).Outline(0.9f), Color::Hex(0x24579f));
}


void
draw_glasses(Canvas& canvas, const SunGeometry& sun)
{
	Color frame = Color::Hex(0x10151f);
	Shape left = Shape::RoundRect(sun.centerX - 3.6f, sun.centerY - 2.3f,
		sun.centerX - 0.55f, sun.centerY - 0.1f, 0.9f);
	Shape right = Shape::RoundRect(sun.centerX + 0.55f, sun.centerY - 2.3f,
		sun.centerX + 3.6f, sun.centerY - 0.1f, 0.9f);
	// The bridge runs from -0.8 to 0.8 while the lenses begin at 0.55 from the centre, so it
	// overlaps both by 0.25 and no gap shows.
	Shape bridge = Shape::Line({sun.centerX - 0.8f, sun.centerY - 1.7f},
		{sun.centerX + 0.8f, sun.centerY - 1.7f}, 0.8f);
	Shape temples = Shape::Line({sun.centerX - 3.4f, sun.centerY - 1.9f},
		{sun.centerX - 4.6f, sun.centerY - 2.3f}, 0.7f)
		.Union(Shape::Line({sun.centerX + 3.4f, sun.centerY - 1.9f},
			{sun.centerX + 4.6f, sun.centerY - 2.3f}, 0.7f));
	// Joined into one shape and filled once, so the soft edges where the parts meet are not
	// composited twice.
	canvas.Fill(left.Union(right).Union(bridge).Union(temples), frame);
	// A glint on each lens.
	Color glint = Color::Hex(0xffffff, 0.75f);
	// Both glints sit near the left end of their lens rather than mirrored, matching the highlight
	// at the upper left of the disc.
	canvas.Fill(Shape::Line({sun.centerX - 3.0f, sun.centerY - 1.6f},
		{sun.centerX - 2.2f, sun.centerY - 1.6f}, 0.55f), glint);
	canvas.Fill(Shape::Line({sun.centerX + 1.2f, sun.centerY - 1.6f},
		{sun.centerX + 2.0f, sun.centerY - 1.6f}, 0.55f), glint);
}


// The glasses take the place of the eyes; the smile is the usual one.
void
draw_invisible_sun(Canvas& canvas)
{
	draw_sun_body(canvas, kStatusSun, kBlueSun);
	draw_glasses(canvas, kStatusSun);
	draw_smile(canvas, kStatusSun, kBlueSun.face);
}


// The small note sheet of the statuses with a description, at the right
// edge of an 18 x 16 icon.
void
draw_note(Canvas& canvas)
{
	float left = 11.0f;
	float top = 7.0f;
	float right = 18.0f;
	float bottom = 16.0f;
	float fold = 2.5f;
	// The top right corner is cut off from (15.5, 7) to (18, 9.5); the triangle filled further
	// down is the paper folded back from that cut.
	Shape sheet = Shape::Polygon({{left, top}, {right - fold, top}, {right, top + fold},
		{right, bottom}, {left, bottom}});
	// Also clears any part of a chat bubble or sign that reaches below about y = 6, which is why
	// the note is drawn last.
	canvas.Erase(sheet.Grow(0.9f));
	canvas.Fill(sheet, Paint::Linear({left, top}, Color::Hex(0xeef5ff), {right, bottom},
		Color::Hex(0xb7d3f8)));
	Color blue = Color::Hex(0x1f5fbf);
	// The band lies exactly one unit inside the edge, so at scale 1 the left border fills the
	// pixel column from 11 to 12 without blur.
	canvas.Fill(sheet.Grow(-0.5f).Outline(1.0f), blue);
	// The folded corner.
	canvas.Fill(Shape::Polygon({{right - fold, top}, {right - fold, top + fold},
		{right, top + fold}}), Color::Hex(0x8fb6ec));
	canvas.Fill(Shape::Polyline({{right - fold, top + 0.3f}, {right - fold, top + fold},
		{right - 0.3f, top + fold}}, 0.8f), blue);
	// Lines of writing.
	Color ink = Color::Hex(0x3a7be0);
	// The lines lie on whole units to stay crisp at scale 1; only the last ends at 15.5, leaving
	// its final pixel half covered.
	canvas.Fill(Shape::Rect(13.0f, 10.0f, 15.0f, 11.0f), ink);
	canvas.Fill(Shape::Rect(13.0f, 12.0f, 16.0f, 13.0f), ink);
	canvas.Fill(Shape::Rect(13.0f, 14.0f, 15.5f, 15.0f), ink);
}


// A small speech bubble at the top right: free for chat.
void
draw_chat_bubble(Canvas& canvas)
{
	// The tail starts at y = 4.8, inside the body that ends at 5.6, so the union has no seam and
	// the outline runs round both as one.
	Shape bubble = Shape::RoundRect(10.2f, 0.4f, 17.6f, 5.6f, 2.0f)
		.Union(Shape::Polygon({{11.6f, 4.8f}, {13.6f, 4.8f}, {10.8f, 7.6f}}));
	canvas.Erase(bubble.Grow(0.8f));
	canvas.Fill(bubble, Paint::Linear({0, 0.4f}, Color::Hex(0xf4fff0), {0, 7.6f},
		Color::Hex(0xa8e49a)));
	canvas.Fill(bubble.Grow(-0.45f).Outline(0.9f), Color::Hex(0x2f7d25));
	Color dots = Color::Hex(0x2f7d25);
	// The dots are 1.7 apart around (13.9, 3.0), the middle of the bubble's body.
	canvas.Fill(Shape::Circle(12.2f, 3.0f, 0.65f), dots);
	canvas.Fill(Shape::Circle(13.9f, 3.0f, 0.65f), dots);
	canvas.Fill(Shape::Circle(15.6f, 3.0f, 0.65f), dots);
}


// A red "no entry" sign at the top right: do not disturb.
void
draw_no_entry(Canvas& canvas)
{
	Shape sign = Shape::Circle(14.4f, 3.9f, 3.5f);
	canvas.Erase(sign.Grow(0.8f));
	canvas.Fill(sign, Paint::Radial({13.4f, 2.9f}, 4.6f, Color::Hex(0xff7a6b),
		Color::Hex(0xd01c12)));
	canvas.Fill(sign.Grow(-0.45f).Outline(0.9f), Color::Hex(0x7a0c06));
	// The bar is centred on the sign at (14.4, 3.9) and stops 0.3 short of the inner side of the
	// rim.
	canvas.Fill(Shape::RoundRect(12.1f, 3.2f, 16.7f, 4.6f, 0.5f), Color::Hex(0xffffff));
}


// Status icons come in pairs, the second of each with the note sheet:
// available, busy, invisible, not available, free for chat, do not
// disturb.
Canvas
draw_status(int id, int scale)
{
	Canvas canvas(18, 16, scale);
	// Halving drops the note bit: 10 and 11 both give 5, free for chat, and the odd one gets the
	// note afterwards. There is no case 4, because ids 8 and 9 are the logo and the shirt.
	switch (id / 2) {
		case 0:
			draw_smiling_sun(canvas, kYellowSun);
			break;
		case 1:
			draw_busy_sun(canvas);
			break;
		case 2:
			draw_invisible_sun(canvas);
			break;
		case 3:
			draw_smiling_sun(canvas, kGreySun);
			break;
		case 5:
			draw_smiling_sun(canvas, kYellowSun);
			draw_chat_bubble(canvas);
			break;
		case 6:
			draw_smiling_sun(canvas, kYellowSun);
			draw_no_entry(canvas);
			break;
	}
	if (id % 2 == 1)
		draw_note(canvas);
	return canvas;
}


// Everything is placed relative to the vertical axis cx and to top, so the owl moves as a whole.
// The order is branch, body, wings, belly, face, beak and feet; the body hides the middle of the
// branch, and the feet come last to grip it.
void
draw_owl(Canvas& canvas, float cx, float top)
{
	Color outline = Color::Hex(0x4a2c12);

	// The branch it sits on.
	canvas.Fill(Shape::Line({cx - 30, top + 47.5f}, {cx + 24, top + 46.0f}, 3.6f),
		Paint::Linear({0, top + 45}, Color::Hex(0x9a6a3a), {0, top + 50},
			Color::Hex(0x5e3b1c)));
	canvas.Fill(Shape::Line({cx + 14, top + 46.5f}, {cx + 21, top + 41.5f}, 2.0f),
		Color::Hex(0x7a5028));
	canvas.Fill(Shape::Ellipse(cx + 22.5f, top + 40.5f, 2.6f, 1.5f), Color::Hex(0x5fb04a));

	Shape tufts = Shape::Polygon({{cx - 15.5f, top + 14}, {cx - 14.5f, top + 1.5f},
			{cx - 6, top + 9}})
		.Union(Shape::Polygon({{cx + 15.5f, top + 14}, {cx + 14.5f, top + 1.5f},
			{cx + 6, top + 9}}));
	Shape body = Shape::Ellipse(cx, top + 27, 17, 20).Union(tufts);
	canvas.Fill(body, Paint::Linear({0, top}, Color::Hex(0xb98249), {0, top + 47},
		Color::Hex(0x7a4a22)));
	// The line takes up the outer 1.2 units of the body.
	canvas.Fill(body.Grow(-0.6f).Outline(1.2f), outline);

	// Wings.
	Shape leftWing = Shape::Ellipse(cx - 13.5f, top + 31, 5, 11).Intersect(body.Grow(-1.2f));
	Shape rightWing = Shape::Ellipse(cx + 13.5f, top + 31, 5, 11).Intersect(body.Grow(-1.2f));
	// The wing ellipses reach 18.5 from the axis, beyond the body's 17. Cutting them to the body
	// shrunk by 1.2 stops them where the outline begins.
	canvas.Fill(leftWing.Union(rightWing), Color::Hex(0x6b3f1c));

	// Belly with chevron feathers.
	Shape belly = Shape::Ellipse(cx, top + 34, 9.5f, 10.5f);
	canvas.Fill(belly, Paint::Linear({0, top + 24}, Color::Hex(0xf5e2c0), {0, top + 44},
		Color::Hex(0xe2c290)));
	Color feather = Color::Hex(0xb08150);
	for (int row = 0; row < 3; row++) {
		float y = top + 29 + row * 4.5f;
		// Rows of 2, 3 and 2 are staggered: with three the offsets are -5, 0 and 5, with two -2.5
		// and 2.5. The division by 2.0f matters, since an integer one would push the rows of two
		// off centre.
		int count = row == 1 ? 3 : 2;
		for (int i = 0; i < count; i++) {
			float x = cx + (i - (count - 1) / 2.0f) * 5;
			canvas.Fill(Shape::Polyline({{x - 1.8f, y}, {x, y + 1.6f}, {x + 1.8f, y}}, 1.1f),
				feather);
		}
	}

	// Facial disc and eyes.
	float eyeY = top + 17;
	float eyeOffset = 7;
	Shape face = Shape::Circle(cx - eyeOffset, eyeY, 7.6f)
		.Union(Shape::Circle(cx + eyeOffset, eyeY, 7.6f));
	canvas.Fill(face, Color::Hex(0xf3dcb4));
	// The two circles overlap by 1.2 in the middle. Outlining their union draws one line round the
	// pair, with none crossing between the eyes.
	canvas.Fill(face.Grow(-0.4f).Outline(0.8f), Color::Hex(0x8a5a2c));
	for (int side = -1; side <= 1; side += 2) {
		float x = cx + side * eyeOffset;
		canvas.Fill(Shape::Circle(x, eyeY, 5.6f), Color::Hex(0xffffff));
		canvas.Fill(Shape::Circle(x, eyeY, 5.6f).Outline(0.8f), outline);
		// Iris and pupil shift outwards by 0.4, mirrored by side.
		canvas.Fill(Shape::Circle(x + side * 0.4f, eyeY + 0.4f, 3.9f),
			Paint::Radial({x, eyeY}, 3.9f, Color::Hex(0xffd23a), Color::Hex(0xf08c00)));
		canvas.Fill(Shape::Circle(x + side * 0.4f, eyeY + 0.4f, 2.3f), Color::Hex(0x111111));
		// The catchlight's -1.0 is not multiplied by side, so both eyes are lit from the left.
		canvas.Fill(Shape::Circle(x + side * 0.4f - 1.0f, eyeY - 0.8f, 0.9f),
			Color::Hex(0xffffff));
	}

	// Beak.
	Shape beak = Shape::Polygon({{cx - 2.6f, top + 21}, {cx + 2.6f, top + 21},
		{cx, top + 27.5f}});
	canvas.Fill(beak, Paint::Linear({0, top + 21}, Color::Hex(0xffb02e), {0, top + 27},
		Color::Hex(0xe07000)));
	canvas.Fill(beak.Grow(-0.3f).Outline(0.6f), Color::Hex(0x9a4a00));

	// Feet on the branch.
	Color feet = Color::Hex(0xf0900a);
	for (int side = -1; side <= 1; side += 2) {
		float x = cx + side * 5;
		// Three toes fan out from one heel, 1.4 apart at their tips.
		for (int toe = -1; toe <= 1; toe++)
			canvas.Fill(Shape::Line({x, top + 44.5f}, {x + toe * 1.4f, top + 47}, 1.3f), feet);
	}
}


void
draw_speech_bubble(Canvas& canvas, float left, float top, float right, float bottom)
{
	// Two corners of the tail lie inside the body and the third points down and left. In the logo
	// the tip is at (60, 26), towards the owl.
	Shape bubble = Shape::RoundRect(left, top, right, bottom, 5)
		.Union(Shape::Polygon({{left + 4, bottom - 4}, {left + 10, bottom - 1},
			{left - 4, bottom + 6}}));
	canvas.Fill(bubble, Paint::Linear({0, top}, Color::Hex(0x6fa9f5), {0, bottom},
		Color::Hex(0x2c6fd6)));
	canvas.Fill(bubble.Grow(-0.5f).Outline(1.0f), Color::Hex(0x1a4c9c));
	float y = (top + bottom) / 2;
	// Quarter steps put three dots evenly across the bubble: from 64 to 91 the step is 6.75,
	// giving 70.75, 77.5 and 84.25.
	float step = (right - left) / 4;
	for (int i = 1; i <= 3; i++)
		canvas.Fill(Shape::Circle(left + step * i, y, 1.7f), Color::Hex(0xffffff));
}


Canvas
draw_logo(int scale)
{
	Canvas canvas(94, 81, scale);
	// The logo is listed as kRGB32, and opaque output shows uncovered pixels over black, so the
	// whole canvas is painted white first.
	canvas.Fill(Shape::Rect(0, 0, 94, 81), Color::Hex(0xffffff));
	draw_owl(canvas, 40, 5);
	draw_speech_bubble(canvas, 64, 3, 91, 20);

	LetteringStyle style = {14.5f, 2.7f, 4.8f};
	float width = lettering_width("OwlTalk", style);
	// The full text is about 81.1 wide, so this gives round(6.45) = 6.
	float left = std::round((94 - width) / 2);
	float baseline = 77.5f;
	// "Owl" in the owl's brown, "Talk" in the bubble's blue.
	float owlWidth = lettering_width("Owl", style);
	canvas.Fill(lettering_shape("Owl", left, baseline, style), Color::Hex(0x6e4020));
	// A width includes one stroke width, while spacing is measured between centre lines, so the
	// stroke is taken off before the spacing is added. "Talk" starts at about 6 + 36.95 - 2.7 +
	// 4.8 = 45.05, where it would stand if "OwlTalk" were set in one piece; that holds because "l"
	// and "T" have no kerning.
	canvas.Fill(lettering_shape("Talk", left + owlWidth - style.strokeWidth + style.spacing,
		baseline, style), Color::Hex(0x2563c9));
	return canvas;
}


Canvas
draw_shirt(int scale)
{
	Canvas canvas(48, 48, scale);
	Color outline = Color::Hex(0x2f5f96);

	// The points mirror each other about x = 24, as do the collar and tie; move both sides
	// together.
	Shape shirt = Shape::Polygon({{17, 4}, {7, 8}, {1.5f, 21}, {8, 24}, {10, 19.5f},
		{10, 45.5f}, {38, 45.5f}, {38, 19.5f}, {40, 24}, {46.5f, 21}, {41, 8}, {31, 4}});
	canvas.Fill(shirt, Paint::Linear({0, 4}, Color::Hex(0xe3f0ff), {0, 46},
		Color::Hex(0xa9caf0)));
	// Sleeve seams and a pocket.
	Color seam = Color::Hex(0x7aa3d4);
	canvas.Fill(Shape::Line({10, 19.5f}, {9.2f, 12}, 0.9f), seam);
	canvas.Fill(Shape::Line({38, 19.5f}, {38.8f, 12}, 0.9f), seam);
	canvas.Fill(Shape::Polyline({{31, 24}, {31, 29.5f}, {35.5f, 29.5f}, {35.5f, 24}}, 0.9f),
		seam);
	canvas.Fill(Shape::Line({30.6f, 24}, {35.9f, 24}, 1.0f), outline);
	// Drawn after the seams so that it covers their ends at the armpits.
	canvas.Fill(shirt.Grow(-0.6f).Outline(1.2f), outline);

	// Collar.
	Shape leftCollar = Shape::Polygon({{17, 3.5f}, {24, 9.5f}, {20.5f, 15.5f}, {14.5f, 7.5f}});
	Shape rightCollar = Shape::Polygon({{31, 3.5f}, {24, 9.5f}, {27.5f, 15.5f}, {33.5f, 7.5f}});
	Shape neck = Shape::Polygon({{17, 3.5f}, {31, 3.5f}, {24, 9.5f}});
	canvas.Fill(neck, Color::Hex(0x9dbbe0));

	// Tie: knot and blade, with diagonal stripes.
	Shape knot = Shape::Polygon({{21.2f, 9.2f}, {26.8f, 9.2f}, {25.6f, 14.4f}, {22.4f, 14.4f}});
	Shape blade = Shape::Polygon({{22.4f, 14.0f}, {25.6f, 14.0f}, {28.6f, 35.5f},
		{24, 40.5f}, {19.4f, 35.5f}});
	Paint red = Paint::Linear({20, 10}, Color::Hex(0xf05a46), {28, 40}, Color::Hex(0xa8191b));
	canvas.Fill(blade, red);
	// Clip acts on a whole canvas, so the stripes get a layer of their own; clipping the main one
	// would remove the shirt. Draw needs a layer of the same size, hence the same dimensions and
	// scale.
	Canvas stripes(48, 48, scale);
	for (int i = 0; i < 6; i++) {
		float y = 16.5f + i * 4.2f;
		// Each stripe runs from x = 18 to 30, wider than the blade's 19.4 to 28.6, so the clip
		// cuts both ends.
		stripes.Fill(Shape::Line({18, y + 3}, {30, y - 3}, 1.1f), Color::Hex(0xffc7a0, 0.8f));
	}
	stripes.Clip(blade.Grow(-0.8f));
	canvas.Draw(stripes);
	Color tieOutline = Color::Hex(0x6e0f10);
	canvas.Fill(blade.Grow(-0.4f).Outline(0.8f), tieOutline);
	// The knot reaches down to 14.4 over the blade's top at 14.0 and hides the join.
	canvas.Fill(knot, Paint::Linear({0, 9}, Color::Hex(0xe8493a), {0, 15},
		Color::Hex(0xb0201e)));
	canvas.Fill(knot.Grow(-0.4f).Outline(0.8f), tieOutline);

	Paint collarPaint = Paint::Linear({0, 4}, Color::Hex(0xffffff), {0, 16},
		Color::Hex(0xdde9f7));
	// The collar goes on after the tie so that its flaps lie over the sides of the knot.
	canvas.Fill(leftCollar, collarPaint);
	canvas.Fill(rightCollar, collarPaint);
	canvas.Fill(leftCollar.Grow(-0.5f).Outline(1.0f), outline);
	canvas.Fill(rightCollar.Grow(-0.5f).Outline(1.0f), outline);

	// Buttons below the tie.
	for (float y : {42.5f})
		canvas.Fill(Shape::Circle(24, y, 1.1f), outline);
	return canvas;
}

}	// namespace


const std::vector<PictureInfo>&
picture_list()
{
	// Each entry's id equals its index. Width and height must match the canvas its painter
	// creates, because callers pair these sizes with that canvas's pixels.
	static const std::vector<PictureInfo> kPictures = {
		{0, "online", 18, 16, PictureSpace::kRGBA32, "yellow smiling sun"},
		{1, "online_d", 18, 16, PictureSpace::kRGBA32, "online with a note sheet"},
		{2, "busy", 18, 16, PictureSpace::kRGBA32, "sun half hidden behind a blue cloud"},
		{3, "busy_d", 18, 16, PictureSpace::kRGBA32, "busy with a note sheet"},
		{4, "invisible", 18, 16, PictureSpace::kRGBA32, "blue sun wearing glasses"},
		{5, "invisible_d", 18, 16, PictureSpace::kRGBA32, "invisible with a note sheet"},
		{6, "offline", 18, 16, PictureSpace::kRGBA32, "grey sun"},
		{7, "offline_d", 18, 16, PictureSpace::kRGBA32, "offline with a note sheet"},
		{8, "logo", 94, 81, PictureSpace::kRGB32, "owl with \"OwlTalk\" lettered below"},
		{9, "profil", 48, 48, PictureSpace::kRGBA32, "shirt and tie"},
		{10, "ffc", 18, 16, PictureSpace::kRGBA32, "smiling sun with a speech bubble"},
		{11, "ffc_d", 18, 16, PictureSpace::kRGBA32, "free for chat with a note sheet"},
		{12, "dnd", 18, 16, PictureSpace::kRGBA32, "smiling sun with a red no-entry sign"},
		{13, "dnd_d", 18, 16, PictureSpace::kRGBA32, "do not disturb with a note sheet"},
	};
	// The table is built on the first call and lives until the program ends, so callers may keep
	// the reference.
	return kPictures;
}


Canvas
draw_picture(int id, int scale)
{
	if (id >= 0 && id < 8)
		return draw_status(id, scale);
	// These status icons are numbered after the logo and the shirt, which is why the status ids
	// form two ranges. A new pair needs this range, the switch in draw_status and the table
	// extended together.
	if (id >= 10 && id < 14)
		return draw_status(id, scale);
	if (id == 8)
		return draw_logo(scale);
	if (id == 9)
		return draw_shirt(scale);
	return Canvas(0, 0);
}
