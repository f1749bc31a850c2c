// Where the light display's fonts come from when Debian's DejaVu files are
// not all there: the folder's own files first, fontconfig's match for a
// missing face, the upright face sheared for a missing oblique. Its own
// program, since the faces are opened once a process.

#include <DisplayFonts.h>

#include "platform/litedisplay/LiteGlyphs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps a few hundred bytes of its configuration for the life of
// the process and never frees them; that is not ours to fix. Our own
// objects are still checked.
extern "C" const char* __lsan_default_suppressions()
{
	return "leak:libfontconfig.so\n";
}
#endif

TEST(LiteFontsFallbackTest, MissingFilesComeFromFontconfigOrAreSheared)
{
	const fs::path debian = "/usr/share/fonts/truetype/dejavu";
	if (!fs::exists(debian / "DejaVuSans-Bold.ttf"))
		GTEST_SKIP() << "fonts-dejavu-core is not installed";
	fs::path folder = fs::temp_directory_path()
		/ ("owltalk-lite-fonts-" + std::to_string(getpid()));
	fs::create_directories(folder);
	fs::copy_file(debian / "DejaVuSans.ttf", folder / "DejaVuSans.ttf",
		fs::copy_options::overwrite_existing);
	ASSERT_EQ(setenv("OWLTALK_LITE_FONT_DIR", folder.c_str(), 1), 0);

	using namespace litedisplay;
	LiteGlyphs& glyphs = LiteGlyphs::Default();
	EXPECT_EQ(glyphs.FacePath(kSansFace), (folder / "DejaVuSans.ttf").string());
	// Not in the folder: fontconfig's match, a bold file.
	std::string bold = glyphs.FacePath(kSansBoldFace);
	EXPECT_NE(bold.find("Bold"), std::string::npos) << bold;
	EXPECT_NE(bold.rfind(folder.string(), 0), 0u) << bold;
	// No oblique file in the folder: the upright one, sheared.
	EXPECT_EQ(glyphs.FacePath(kSansObliqueFace), (folder / "DejaVuSans.ttf").string());

	// And they measure as Qt measures DejaVu.
	display_font font;
	DisplayFonts::GetDefault(kDisplayBoldFont, &font);
	EXPECT_EQ(DisplayFonts::StringWidth(font, "Hello, world", 12), 81.234375f);
	DisplayFonts::GetDefault(kDisplayPlainFont, &font);
	font.face |= kDisplayItalicFace;
	EXPECT_EQ(DisplayFonts::StringWidth(font, "Hello, world", 12), 71.0f);

	fs::remove_all(folder);
}
