/*
 * Implements XSession over one Xlib connection per object. While any session is open, all sessions
 * share a process-wide error handler that records the last protocol error instead of ending the
 * process. Most methods send their requests and finish with SyncWithoutErrors, which waits for the
 * server and turns any recorded error into a false result. Window lookup walks the window tree
 * depth first, checking title, viewability and optionally the owning process, and polls until a
 * deadline. Keys and clicks are faked through XTest, and capture clips the window to the screen
 * and converts pixels through the visual's colour masks.
 */
#include "tools/x11_control/x11_driver.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <type_traits>

namespace Qel::X11 {

// The header declares these types without Xlib so that its users avoid Xlib's macros; these checks
// keep them identical to the Xlib types they stand for.
static_assert(std::is_same_v<WindowId, Window>, "WindowId must be Xlib's Window");
static_assert(std::is_same_v<KeySymbol, KeySym>, "KeySymbol must be Xlib's KeySym");

namespace {

// Xlib reports protocol errors through one process-wide handler, and the
// default one ends the process. Every open session shares this recorder.
int lastErrorCode = 0;
// Counts live sessions so the handler is installed by the first one to open and restored by the
// last one to close.
int openSessions = 0;
XErrorHandler previousErrorHandler = nullptr;

// Returning 0 lets Xlib carry on; only the code is kept, and a later error overwrites an earlier
// one.
int RecordError(Display*, XErrorEvent* error) {
  lastErrorCode = error->error_code;
  return 0;
}

// Waits until the server has handled every request sent so far and tells
// whether any of them failed since the last call.
bool SyncWithoutErrors(Display* display) {
  // XSync makes the server handle every request sent so far, so errors from them reach RecordError
  // before the check.
  XSync(display, False);
  const bool clean = lastErrorCode == 0;
  // Clearing here keeps an error from one call from failing the next.
  lastErrorCode = 0;
  return clean;
}

bool IsShown(Display* display, Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

// Reads an 8-bit (text) property; empty when it is missing.
std::string ReadTextProperty(Display* display, Window window, const char* name) {
  // With False the atom is created if it does not exist yet, so the lookup itself does not fail
  // for an unknown name.
  const Atom property = XInternAtom(display, name, False);
  Atom actualType = 0;
  int actualFormat = 0;
  unsigned long itemCount = 0;
  unsigned long bytesLeft = 0;
  unsigned char* data = nullptr;
  std::string value;
  // Reads at most 1024 32-bit units, so longer titles come back cut short; values that are not
  // 8-bit, such as a 32-bit property, give an empty string.
  if (XGetWindowProperty(display, window, property, 0, 1024, False, AnyPropertyType, &actualType,
                         &actualFormat, &itemCount, &bytesLeft, &data) == Success &&
      data != nullptr && actualFormat == 8) {
    value.assign(reinterpret_cast<const char*>(data), itemCount);
  }
  if (data != nullptr) XFree(data);
  return value;
}

bool HasTitle(Display* display, Window window, const char* title) {
  char* name = nullptr;
  bool match = false;
  if (XFetchName(display, window, &name) != 0 && name != nullptr) {
    match = std::strcmp(name, title) == 0;
  }
  if (name != nullptr) XFree(name);
  // The legacy WM_NAME is tried first; _NET_WM_NAME is read only when that does not match.
  return match || ReadTextProperty(display, window, "_NET_WM_NAME") == title;
}

// Asks the server which process made the window (X-Resource extension):
// freeglut sets _NET_WM_PID only under a window manager.
bool IsOwnedBy(Display* display, Window window, pid_t ownerPid) {
  XResClientIdSpec query{window, XRES_CLIENT_ID_PID_MASK};
  long idCount = 0;
  XResClientIdValue* ids = nullptr;
  // On a failed query, such as a server without the extension, the window counts as not owned.
  if (XResQueryClientIds(display, 1, &query, &idCount, &ids) != Success) return false;
  bool owned = false;
  // The server may return several ids; one matching pid is enough.
  for (long i = 0; i < idCount; ++i) owned |= XResGetClientPid(&ids[i]) == ownerPid;
  XResClientIdsDestroy(idCount, ids);
  return owned;
}

// Depth-first search below `parent`. With a window manager the client window
// sits inside a frame, so the search does not stop at the root's children.
Window SearchTree(Display* display, Window parent, const char* title, pid_t ownerPid) {
  Window root = 0;
  Window grandparent = 0;
  Window* children = nullptr;
  unsigned int childCount = 0;
  // A window that has vanished makes XQueryTree fail; the search then returns 0 for that subtree,
  // and the caller's sync clears the error.
  if (XQueryTree(display, parent, &root, &grandparent, &children, &childCount) == 0) return 0;
  Window found = 0;
  // Children are checked in the order XQueryTree lists them, and the loop stops at the first match
  // anywhere below.
  for (unsigned int i = 0; i < childCount && found == 0; ++i) {
    const Window child = children[i];
    if (HasTitle(display, child, title) && IsShown(display, child) &&
        (ownerPid == 0 || IsOwnedBy(display, child, ownerPid))) {
      found = child;
    } else {
      // A child that is hidden, has another title or another owner is still searched, since the
      // wanted window may lie inside it.
      found = SearchTree(display, child, title, ownerPid);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// The 8-bit value of one colour channel of a pixel, from the visual's mask.
uint8_t Channel(unsigned long pixel, unsigned long mask) {
  // A zero mask would make the shift loop below run forever.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1UL) == 0) ++shift;
  const unsigned long maximum = mask >> shift;
  // For a red mask of 0xF800 the shift is 11 and the maximum 31; a field value of 16 gives 16 *
  // 255 / 31 = 131 (rounded down), and 31 gives 255.
  return static_cast<uint8_t>(((pixel & mask) >> shift) * 255UL / maximum);
}

}  // namespace

XSession::XSession() : display(XOpenDisplay(nullptr)) {
  if (display == nullptr) return;
  // The handler previously in place is kept so the last session to close can put it back.
  if (openSessions++ == 0) previousErrorHandler = XSetErrorHandler(RecordError);
}

XSession::~XSession() {
  if (display == nullptr) return;
  XCloseDisplay(display);
  // The display is closed before the handler is restored, so errors raised while closing still go
  // to RecordError.
  if (--openSessions == 0) XSetErrorHandler(previousErrorHandler);
}

WindowId XSession::FindWindowByTitle(const char* title, int timeoutMs, pid_t ownerPid) {
  if (display == nullptr) return 0;
  // A timeout of 0 or less puts the deadline in the past, so the loop searches once and returns.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const Window found = SearchTree(display, DefaultRootWindow(display), title, ownerPid);
    SyncWithoutErrors(display);  // windows that vanished mid-search are not a failure
    // The deadline is checked after a search, so even an expired timeout gets one full search.
    if (found != 0 || std::chrono::steady_clock::now() >= deadline) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool XSession::DestroyWindow(WindowId window) {
  if (display == nullptr) return false;
  XDestroyWindow(display, window);
  return SyncWithoutErrors(display);
}

bool XSession::SendCloseRequest(WindowId window) {
  if (display == nullptr) return false;
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);

  Atom* supported = nullptr;
  int supportedCount = 0;
  bool takesDeleteWindow = false;
  if (XGetWMProtocols(display, window, &supported, &supportedCount) != 0) {
    for (int i = 0; i < supportedCount; ++i) takesDeleteWindow |= supported[i] == deleteWindow;
    XFree(supported);
  }
  // The sync clears any error from XGetWMProtocols (for example a window that no longer exists) so
  // it does not fail the next call.
  if (!takesDeleteWindow) {
    SyncWithoutErrors(display);
    return false;
  }

  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  // ICCCM layout: the first data word names the protocol and the second carries a timestamp.
  event.xclient.data.l[0] = static_cast<long>(deleteWindow);
  event.xclient.data.l[1] = CurrentTime;
  // An empty event mask sends the event to the client that created the window.
  const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
  return SyncWithoutErrors(display) && sent != 0;
}

bool XSession::Focus(WindowId window) {
  if (display == nullptr) return false;
  XRaiseWindow(display, window);
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  return SyncWithoutErrors(display);
}

bool XSession::SendKey(KeySymbol key, bool press) {
  if (display == nullptr) return false;
  const KeyCode code = XKeysymToKeycode(display, key);
  if (code == 0) return false;
  // Shift is needed when the symbol is not on the key's first level but is on its second, for
  // example '+' on a US layout, which shares a key with '='.
  const bool needsShift = XkbKeycodeToKeysym(display, code, 0, 0) != key &&
                          XkbKeycodeToKeysym(display, code, 0, 1) == key;
  const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
  // Shift goes down before the key and comes up after it, so it stays held between PressKey and
  // ReleaseKey.
  if (needsShift && press) XTestFakeKeyEvent(display, shift, True, CurrentTime);
  XTestFakeKeyEvent(display, code, press ? True : False, CurrentTime);
  if (needsShift && !press) XTestFakeKeyEvent(display, shift, False, CurrentTime);
  return SyncWithoutErrors(display);
}

bool XSession::PressKey(KeySymbol key) { return SendKey(key, true); }

bool XSession::ReleaseKey(KeySymbol key) { return SendKey(key, false); }

bool XSession::TapKey(KeySymbol key, int holdMs) {
  const bool pressed = PressKey(key);
  // The release is sent even when the press failed, so a key is not left held down.
  std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
  const bool released = ReleaseKey(key);
  return pressed && released;
}

bool XSession::ResizeWindow(WindowId window, int width, int height) {
  // Non-positive sizes are rejected before the cast, where a negative value would wrap to a huge
  // unsigned size.
  if (display == nullptr || width <= 0 || height <= 0) return false;
  XResizeWindow(display, window, static_cast<unsigned int>(width),
                static_cast<unsigned int>(height));
  return SyncWithoutErrors(display);
}

bool XSession::MoveWindow(WindowId window, int x, int y) {
  if (display == nullptr) return false;
  XMoveWindow(display, window, x, y);
  return SyncWithoutErrors(display);
}

bool XSession::SetMapped(WindowId window, bool mapped) {
  if (display == nullptr) return false;
  if (mapped) {
    XMapWindow(display, window);
  } else {
    XUnmapWindow(display, window);
  }
  return SyncWithoutErrors(display);
}

bool XSession::ClickButton(WindowId window, unsigned int button) {
  if (display == nullptr) return false;
  XWindowAttributes attributes;
  Window child = 0;
  int screenX = 0;
  int screenY = 0;
  // The window's centre is turned into root coordinates because XTest moves the pointer in screen
  // coordinates.
  if (XGetWindowAttributes(display, window, &attributes) == 0 ||
      XTranslateCoordinates(display, window, attributes.root, attributes.width / 2, attributes.height / 2,
                            &screenX, &screenY, &child) == 0) {
    SyncWithoutErrors(display);
    return false;
  }
  // Screen -1 means the pointer's current screen.
  XTestFakeMotionEvent(display, -1, screenX, screenY, CurrentTime);
  XTestFakeButtonEvent(display, button, True, CurrentTime);
  XTestFakeButtonEvent(display, button, False, CurrentTime);
  return SyncWithoutErrors(display);
}

Image XSession::CaptureWindow(WindowId window) {
  Image image;
  if (display == nullptr) return image;
  XWindowAttributes attributes;
  Window child = 0;
  int screenX = 0;
  int screenY = 0;
  // A window that is not viewable has no readable contents, so an empty image comes back.
  if (XGetWindowAttributes(display, window, &attributes) == 0 ||
      attributes.map_state != IsViewable ||
      XTranslateCoordinates(display, window, attributes.root, 0, 0, &screenX, &screenY, &child) ==
          0) {
    SyncWithoutErrors(display);
    return image;
  }

  // The server can only read the part of a window that lies on the screen;
  // without a window manager a window may stick out past an edge.
  const int left = std::max(0, -screenX);
  const int top = std::max(0, -screenY);
  // A window at (-1, -1) sized 800 by 600 on a 1920 by 1080 screen gives left = top = 1, right =
  // 800 and bottom = 600, so 799 by 599 pixels are read and row 0 and column 0 stay black.
  const int right = std::min(attributes.width, WidthOfScreen(attributes.screen) - screenX);
  const int bottom = std::min(attributes.height, HeightOfScreen(attributes.screen) - screenY);
  // A window wholly off the screen gives an empty image without asking for pixels.
  if (left >= right || top >= bottom) return image;
  XImage* pixels =
      XGetImage(display, window, left, top, static_cast<unsigned int>(right - left),
                static_cast<unsigned int>(bottom - top), AllPlanes, ZPixmap);
  SyncWithoutErrors(display);
  if (pixels == nullptr) return image;

  const Visual* visual = attributes.visual;
  image.width = attributes.width;
  image.height = attributes.height;
  // The buffer covers the full window and starts black, so any part left unread stays black.
  image.rgb.assign(static_cast<size_t>(image.width) * image.height * 3, 0);
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      // XGetPixel takes coordinates in the read region, which starts at (left, top) in the window.
      const unsigned long pixel = XGetPixel(pixels, x - left, y - top);
      uint8_t* rgb = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
      rgb[0] = Channel(pixel, visual->red_mask);
      rgb[1] = Channel(pixel, visual->green_mask);
      rgb[2] = Channel(pixel, visual->blue_mask);
    }
  }
  XDestroyImage(pixels);
  return image;
}

}  // namespace Qel::X11
