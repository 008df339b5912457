#pragma once
// The window check (`quorvex --self-test PNG [--self-test-connect]`): the native window's page is
// driven the way a user would drive it, and the result goes to standard output as one line
// "self-test: ..." per report, so that tests can run the real window under Xvfb.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace quorvex::host {

struct WindowSelfTestOptions {
  // With a path: wait until the page reports itself ready, save a snapshot of the web view there,
  // print the page's status line and end (0 ready, 1 failed or no answer within 30 s).
  std::string snapshot;
  // Once ready, press the interface's connect button, confirm the device chooser and wait for the
  // loaded device page; the report is then "device|" and its menu keys.
  bool connect = false;
  // With a path: the window's file dialog answers it at once instead of showing itself, and the
  // start page checks a file read through the window's scheme (app.info says scriptedFileDialogs).
  // With `connect` as well, the check goes on to the screen page, chooses the file there as a GIF
  // and reports "screen|" with the timeline's thumbnail count and the preview's title.
  std::string file;
};

class WindowSelfTest {
 public:
  // `quit` ends the window with an exit code; `view` must stay until stop() or the destructor.
  WindowSelfTest(WebKitWebView* view, WindowSelfTestOptions options, std::function<void(int code)> quit);
  ~WindowSelfTest();
  WindowSelfTest(const WindowSelfTest&) = delete;
  WindowSelfTest& operator=(const WindowSelfTest&) = delete;

  // Starts the clock: a page that has not reported within 30 s fails the check.
  void start();
  // The page has loaded: the first load begins the questions, later loads change nothing.
  void pageLoaded();
  // The window is closing: nothing more is asked of the view.
  void stop() { stopped_ = true; }

 private:
  void pollReady();
  void pollConnect();
  void pollScreen();
  void pollAgain(void (WindowSelfTest::*poll)());
  void evaluateThen(const char* script, void (*next)(WindowSelfTest*, const std::string& result));
  void finish(const std::string& report);

  WebKitWebView* view_;
  WindowSelfTestOptions options_;
  std::function<void(int)> quit_;
  guint timeout_ = 0;
  bool started_ = false;
  bool stopped_ = false;
};

}  // namespace quorvex::host
