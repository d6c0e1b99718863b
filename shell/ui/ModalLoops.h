#pragma once
// The program is ending (a signal): every modal dialog's loop ends now, and any dialog or message
// box that the code below them opens on the way out is ended as soon as it shows, so that control
// gets back to the main window's loop, which leaves the page as the close box does.
namespace controls
{

void EndModalLoops();
bool ModalLoopsEnding();
// Back to normal (for tests).
void ResetModalLoops();

} // namespace controls
