#pragma once

class QWidget;

namespace trasa {

// Tells the user "Ulozeno" in a modal box captioned with the program title, without an icon, with one OK
// button that Enter and Esc also press; the box belongs to the owner window and is placed as a
// ScreenCentredBox is. Returns when the box has been closed.
void ShowSaved(QWidget* owner = nullptr);

} // namespace trasa
