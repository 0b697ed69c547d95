#pragma once

#include <sys/types.h>

#include <cstdint>
#include <vector>

// Xlib's display handle; declared here so that test code does not pull in
// Xlib's macros (None, Bool, Status, ...).
struct _XDisplay;

namespace Qel::X11 {

// The same integer types as Xlib's Window and KeySym. Key symbols come from
// <X11/keysym.h>, for example XK_w or XK_Up.
using WindowId = unsigned long;
using KeySymbol = unsigned long;

// Pixels of a window, top row first, three bytes (red, green, blue) each.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

// A client connection to the X server named by DISPLAY that drives other
// programs' windows the way a user and a window manager would. X protocol
// errors (a window that vanished, a capture outside the screen) are recorded
// instead of ending the process, and turn into failed results.
class XSession {
 public:
  XSession();
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  bool IsOpen() const { return display != nullptr; }

  // Searches the window tree for a viewable window whose WM_NAME or
  // _NET_WM_NAME equals `title` until one appears or `timeoutMs` passes.
  // With `ownerPid` other than 0 only windows made by that process count
  // (asked of the server through its X-Resource extension). Returns 0 when none is found.
  WindowId FindWindowByTitle(const char* title, int timeoutMs, pid_t ownerPid = 0);

  // Asks the window to close as a window manager does: a WM_PROTOCOLS client
  // message carrying WM_DELETE_WINDOW. Fails when the window does not list
  // WM_DELETE_WINDOW among its protocols (a window manager would kill such a
  // client instead) or no longer exists.
  bool SendCloseRequest(WindowId window);

  // Destroys the window from this client, as `xdotool windowclose` does: its
  // owner gets no close request, only errors at its next use of the window.
  bool DestroyWindow(WindowId window);

  // Raises the window and gives it the keyboard focus, so that the key events
  // below reach it even without a window manager.
  bool Focus(WindowId window);

  // Real key events through the server (XTest) to the focused window. A
  // symbol that sits on the shifted level of its key (such as '+' on a US
  // layout) is typed with Shift held. Fail when no key produces the symbol.
  bool PressKey(KeySymbol key);
  bool ReleaseKey(KeySymbol key);
  bool TapKey(KeySymbol key, int holdMs);

  bool ResizeWindow(WindowId window, int width, int height);
  // Moves the window's top-left corner to (x, y) on the screen. Without a
  // window manager freeglut leaves its window at (-1, -1), its top row and
  // left column off the screen, where a capture cannot read them.
  bool MoveWindow(WindowId window, int x, int y);
  // Unmaps the window, as a window manager does when it is minimised, or
  // maps it again, as when it is restored.
  bool SetMapped(WindowId window, bool mapped);

  // Moves the pointer to the middle of the window and clicks an X pointer
  // button there (1 left, 2 middle, 3 right, 4 and 5 the wheel, up to 9).
  bool ClickButton(WindowId window, unsigned int button);

  // The window's current pixels at the window's full size. Parts off the
  // screen (without a window manager a window may stick out past an edge)
  // stay black. An empty image when the window is not viewable.
  Image CaptureWindow(WindowId window);

 private:
  bool SendKey(KeySymbol key, bool press);

  _XDisplay* display = nullptr;
};

}  // namespace Qel::X11
