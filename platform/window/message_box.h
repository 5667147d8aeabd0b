#pragma once
// Modal message boxes without an owner window.

namespace tarvo::platform {

// Yes/No question; Return answers Yes, Esc answers No. When no box can be shown
// (no display, no dialog helper) the answer is No.
bool askYesNo(const char* text, const char* caption);

// Information with an OK button. A null caption shows the default caption "Error".
// Also prints the text on stderr, since the box may not be visible to anyone.
void showMessage(const char* text, const char* caption);

} // namespace tarvo::platform
