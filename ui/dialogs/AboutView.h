#pragma once

// AboutView: the dark panel of the about window with the product name and
// version in white, centred across its top. Lives on its window's thread.

#include <View.h>

class AboutView : public BView {
public:
	explicit AboutView(BRect frame);
	~AboutView() override;

	void Draw(BRect updateRect) override;
};
