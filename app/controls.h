#pragma once
// The controls as a whole: the camera and the scene poll their keys each
// frame; Esc, which ends the program, is bound here, and the keys line that
// start-up prints lists them all.

namespace Qel::Controls {

// Esc closes the window as its close button does, through the input
// tables' key press listener.
void BindEscapeToClose();

// Prints the one "Info: " line that lists the controls.
void LogControls();

}  // namespace Qel::Controls
