#pragma once
// Texts that fit their controls whatever fonts the machine has.
//
// A label placed by hand sizes itself to its text: it keeps its top and its
// left edge (its right edge when its text is right-aligned) and takes the
// size of its text whenever its text or its font changes. Labels that show a
// picture, wrap their words, have a fixed size or sit in a layout keep the
// size they were given.
//
// A push button placed by hand keeps its size; when its text does not fit in
// the font it was given, it takes the condensed face of that font's family,
// then a point less at a time, until the text fits.

class QFont;
class QLabel;
class QPushButton;
class QWidget;

namespace plat {

// Whether a label sizes itself to its text.
bool AutoSizes(const QLabel& label);
// Sizes the label to its text; does nothing to a label that keeps its size.
void AutoSize(QLabel& label);

// The width a button's label needs in font: its icon, its text and what the
// style draws around them (frame, margins, default indicator), without the
// style's own minimum width for text buttons.
int ButtonWidthNeeded(const QPushButton& button, const QFont& font);
// Whether a button keeps the size it was placed with.
bool FixedSize(const QPushButton& button);
// Gives a fixed-size button the first font its text fits in, starting from
// the font it had when first fitted; other buttons are left alone.
void FitFont(QPushButton& button);

// Fits every label and button under root, and keeps each label fitted when
// its font changes. Calling it again fits them again.
void FitTexts(QWidget& root);

} // namespace plat
