#pragma once

namespace trasa {

// Tells the user "Ulozeno" in a modal box captioned with the program title, without an icon, centred on the
// screen, with one OK button that Enter and Esc also press; returns when the box has been closed.
void ShowSaved();

} // namespace trasa
