// Command-line front end of the X11 driver, used by the scripts that run the
// program: wait for its window, take a picture of it, press keys and close it
// as a window manager does.

#include "tools/x11_control/x11_driver.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using Qel::X11::Image;
using Qel::X11::WindowId;
using Qel::X11::XSession;

// Printed for a missing or unmatched command with exit status 2, separate from status 1, which
// Fail returns when an X request does not work.
const char kUsage[] =
    "usage: x11_control probe                  the display named by DISPLAY accepts clients\n"
    "       x11_control wait TITLE TIMEOUT_MS  a viewable window with this title appears\n"
    "       x11_control capture TITLE FILE     write the window's pixels as a binary PPM\n"
    "       x11_control close TITLE            ask the window to close (WM_DELETE_WINDOW)\n"
    "       x11_control move TITLE X Y         move the window's top-left corner to X, Y on the screen\n"
    "       x11_control key TITLE KEY HOLD_MS  focus the window and hold a key (X keysym name, e.g. w, Up, plus)\n";

// A P6 header (width, height, maximum 255) and then the rows as raw RGB bytes; a file that cannot
// be opened leaves the stream failed, so false comes back then as well.
bool WritePpm(const Image& image, const char* path) {
  std::ofstream file(path, std::ios::binary);
  file << "P6\n" << image.width << ' ' << image.height << "\n255\n";
  file.write(reinterpret_cast<const char*>(image.rgb.data()),
             static_cast<std::streamsize>(image.rgb.size()));
  return static_cast<bool>(file);
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "x11_control: %s\n", message.c_str());
  return 1;
}

}  // namespace

// The display opens before any command, so each command, probe included, fails with status 1 when
// DISPLAY names no reachable server.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string command = argv[1];
  XSession session;
  if (!session.IsOpen()) return Fail("cannot open the X display");
  // probe with extra arguments falls through to the usage message.
  if (command == "probe" && argc == 2) return 0;

  if (argc < 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const char* title = argv[2];
  // Only wait polls. Every other command passes 0, which makes FindWindowByTitle search once; atoi
  // also gives 0 for a non-numeric timeout.
  const int timeoutMs = command == "wait" && argc == 4 ? std::atoi(argv[3]) : 0;
  const WindowId window = session.FindWindowByTitle(title, timeoutMs);

  if (command == "wait" && argc == 4) {
    if (window == 0) return Fail(std::string("no window titled \"") + title + "\" appeared");
    // The window id goes to stdout in hex so that a calling script can read it.
    std::printf("0x%lx\n", window);
    return 0;
  }
  if (command == "capture" && argc == 4) {
    if (window == 0) return Fail(std::string("no window titled \"") + title + "\"");
    const Image image = session.CaptureWindow(window);
    if (image.rgb.empty()) return Fail("could not read the window's pixels");
    return WritePpm(image, argv[3]) ? 0 : Fail(std::string("could not write ") + argv[3]);
  }
  if (command == "key" && argc == 5) {
    if (window == 0) return Fail(std::string("no window titled \"") + title + "\"");
    const Qel::X11::KeySymbol key = XStringToKeysym(argv[3]);
    if (key == NoSymbol) return Fail(std::string("unknown key ") + argv[3]);
    // && short-circuits, so if focusing fails no key is sent; HOLD_MS is read with atoi, so text
    // that is not a number means no hold.
    return session.Focus(window) && session.TapKey(key, std::atoi(argv[4])) ? 0 : Fail("the key was not delivered");
  }
  if (command == "move" && argc == 5) {
    if (window == 0) return Fail(std::string("no window titled \"") + title + "\"");
    return session.MoveWindow(window, std::atoi(argv[3]), std::atoi(argv[4])) ? 0 : Fail("the window was not moved");
  }
  if (command == "close" && argc == 3) {
    if (window == 0) return Fail(std::string("no window titled \"") + title + "\"");
    return session.SendCloseRequest(window) ? 0 : Fail("the close request was not delivered");
  }
  std::fputs(kUsage, stderr);
  return 2;
}
