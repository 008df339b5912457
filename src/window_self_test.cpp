/*
 * Drives the page through a chain of asynchronous steps on the GLib main loop. Each step runs a
 * script in the page, and the prefix of the text it returns decides whether to ask again, go on to
 * the next stage or end. The order is ready, then optionally connect, then optionally the screen
 * page; success ends in a snapshot, and failure calls quit_ with 1. A single timer started by
 * start() bounds the whole chain, and stopped_ keeps further scripts from being sent once the
 * window is closing.
 */
#include "src/window_self_test.h"

#include <iostream>
#include <memory>

namespace quorvex::host {

namespace {
constexpr int kSelfTestSeconds = 30;
}  // namespace

WindowSelfTest::WindowSelfTest(WebKitWebView* view, WindowSelfTestOptions options, std::function<void(int)> quit)
    : view_(view), options_(std::move(options)), quit_(std::move(quit)) {}

WindowSelfTest::~WindowSelfTest() {
  // The timer holds a plain pointer to this object, so it must not outlive it. Zero means not
  // started or already fired.
  if (timeout_ != 0) g_source_remove(timeout_);
}

void WindowSelfTest::start() {
  // The timer is not restarted or cancelled between stages, so connecting and the screen page
  // share the same 30 seconds.
  timeout_ = g_timeout_add_seconds(kSelfTestSeconds, [](gpointer self) -> gboolean {
    auto* test = static_cast<WindowSelfTest*>(self);
    // Cleared first, because this callback ends its own source and the destructor must not remove
    // it a second time.
    test->timeout_ = 0;
    std::cout << "self-test: the page did not report ready in time" << std::endl;
    test->quit_(1);
    return G_SOURCE_REMOVE;
  }, this);
}

void WindowSelfTest::pageLoaded() {
  // A reload during the check would otherwise start a second chain of polls beside the first.
  if (started_ || stopped_) return;
  started_ = true;
  pollReady();
}

// Asks the page every 200 ms whether it is ready ("ready" or "failed" in body[data-state]).
void WindowSelfTest::pollReady() {
  if (stopped_) return;
  // state|title|status line|bridge mode the page saw|the start of the page's visible text|what a
  // binary parameter came back as (the start page's check)
  static const char* script =
      "(document.body.dataset.state || '') + '|' + document.title + '|' + "
      "((document.getElementById('status') || {}).textContent || '') + '|' + "
      "(document.body.dataset.bridge || '') + '|' + "
      "((document.getElementById('app') || {}).innerText || '').replace(/\\s+/g, ' ').trim().slice(0, 300) + '|' + "
      "(document.body.dataset.binary || '')";
  evaluateThen(script, [](WindowSelfTest* test, const std::string& report) {
    // rfind with position 0 tests for a prefix. A page that has set no state yet gives text
    // beginning with "|", and a failed evaluation gives empty text; both fall through to another
    // poll.
    if (report.rfind("ready|", 0) == 0) {
      if (test->options_.connect) {
        // With more stages to come the report is printed here, since finish prints only the one it
        // is given.
        std::cout << "self-test: " << report << std::endl;
        test->pollConnect();
      } else {
        test->finish(report);
      }
    } else if (report.rfind("failed|", 0) == 0) {
      std::cout << "self-test: " << report << std::endl;
      test->quit_(1);
    } else {
      test->pollAgain(&WindowSelfTest::pollReady);
    }
  });
}

// Calls `poll` again in 200 ms.
void WindowSelfTest::pollAgain(void (WindowSelfTest::*poll)()) {
  struct Next {
    WindowSelfTest* test;
    void (WindowSelfTest::*poll)();
  };
  // The source fires once, and the next poll is scheduled only after an answer arrives, so a slow
  // page does not pile up questions. GLib calls the last function when the source goes away, fired
  // or not, which frees the Next.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 200,
      [](gpointer data) -> gboolean {
        auto* next = static_cast<Next*>(data);
        (next->test->*next->poll)();
        return G_SOURCE_REMOVE;
      },
      new Next{this, poll}, [](gpointer data) { delete static_cast<Next*>(data); });
}

// Runs `script` in the page and hands its text result (empty on failure) to `next`.
void WindowSelfTest::evaluateThen(const char* script, void (*next)(WindowSelfTest*, const std::string& result)) {
  struct Context {
    WindowSelfTest* test;
    void (*next)(WindowSelfTest*, const std::string&);
  };
  webkit_web_view_evaluate_javascript(
      view_, script, -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes ownership before the stopped check, so the early return frees the context too.
        std::unique_ptr<Context> ctx(static_cast<Context*>(data));
        if (ctx->test->stopped_) return;
        GError* error = nullptr;
        // A script that throws gives no value but an error; the text then stays empty, which the
        // pollers treat as "not yet".
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        std::string text;
        if (value) {
          char* s = jsc_value_to_string(value);
          text = s ? s : "";
          g_free(s);
          g_object_unref(value);
        } else if (error) {
          g_error_free(error);
        }
        ctx->next(ctx->test, text);
      },
      new Context{this, next});
}

// One step every 200 ms: press connect once, confirm the chooser when it shows, and report the
// device page's menu once its data load has ended (no loading overlay left).
void WindowSelfTest::pollConnect() {
  if (stopped_) return;
  // The script runs anew at each poll, so what was already done is kept on window:
  // __selfTestPressed is set before the click and prevents a second press. The chooser is looked
  // for first, as it appears after the press while the path is still the old one; offsetParent is
  // null while it is hidden. Two menu entries a and b would give "device|a,b".
  static const char* script = R"JS((() => {
    const confirm = document.querySelector('[data-test=chooser-confirm]');
    if (confirm && confirm.offsetParent !== null) { confirm.click(); return 'wait'; }
    if (location.pathname !== '/device') {
      const button = document.querySelector('[data-test=connect]');
      if (button && !window.__selfTestPressed) { window.__selfTestPressed = true; button.click(); }
      return 'wait';
    }
    if (!document.querySelector('.content[data-page]') || document.querySelectorAll('.el-loading-mask').length) return 'wait';
    return 'device|' + [...document.querySelectorAll('[data-menu]')].map((e) => e.dataset.menu).join(',');
  })())JS";
  evaluateThen(script, [](WindowSelfTest* test, const std::string& result) {
    if (result.rfind("device|", 0) == 0) {
      // Without a prepared file there is nothing to choose, so the check ends at the device page.
      if (test->options_.file.empty()) {
        test->finish(result);
      } else {
        std::cout << "self-test: " << result << std::endl;
        test->pollScreen();
      }
      return;
    }
    test->pollAgain(&WindowSelfTest::pollConnect);
  });
}

// One step every 200 ms: open the screen page, press "choose a GIF" once (the scripted dialog
// answers with the prepared file) and report once the preview and the timeline are drawn.
void WindowSelfTest::pollScreen() {
  if (stopped_) return;
  // window.__selfTestScreen carries the stage between polls: unset, then "page" after the menu
  // click, then "chosen" after the button click. A missing menu fails at once because the device
  // page has already loaded, while a missing or disabled button is waited for. Twelve thumbnails
  // and the title "a.gif" would give "screen|12|a.gif".
  static const char* script = R"JS((() => {
    const step = window.__selfTestScreen;
    if (!step) {
      const menu = document.querySelector('[data-menu=screen]');
      if (!menu) return 'failed|no screen page';
      window.__selfTestScreen = 'page';
      menu.click();
      return 'wait';
    }
    if (step === 'page') {
      const select = document.querySelector('[data-test=select-gif]');
      if (!select || select.disabled) return 'wait';
      window.__selfTestScreen = 'chosen';
      select.click();
      return 'wait';
    }
    const failed = document.querySelector('.el-message--error');
    if (failed) return 'failed|' + failed.textContent.trim();
    const uploader = document.querySelector('[data-test=gif-uploader]');
    const thumbs = document.querySelectorAll('[data-test=timeline-parsed] .thumb img').length;
    if (!uploader || !uploader.dataset.openMs || thumbs === 0) return 'wait';
    const title = (document.querySelector('[data-test=preview-title]') || {}).textContent || '';
    return 'screen|' + thumbs + '|' + title.trim();
  })())JS";
  evaluateThen(script, [](WindowSelfTest* test, const std::string& result) {
    if (result.rfind("screen|", 0) == 0) {
      test->finish(result);
    } else if (result.rfind("failed|", 0) == 0) {
      std::cout << "self-test: " << result << std::endl;
      test->quit_(1);
    } else {
      test->pollAgain(&WindowSelfTest::pollScreen);
    }
  });
}

// The snapshot arrives later, so the report is copied into the context; the caller's string is
// gone by then.
void WindowSelfTest::finish(const std::string& report) {
  struct Context {
    WindowSelfTest* test;
    std::string report;
  };
  webkit_web_view_get_snapshot(
      view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Context> ctx(static_cast<Context*>(data));
        GError* error = nullptr;
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!surface) {
          std::cout << "self-test: no snapshot: " << (error ? error->message : "unknown") << std::endl;
          if (error) g_error_free(error);
          ctx->test->quit_(1);
          return;
        }
        const cairo_status_t status = cairo_surface_write_to_png(surface, ctx->test->options_.snapshot.c_str());
        cairo_surface_destroy(surface);
        std::cout << "self-test: " << ctx->report << std::endl;
        // The report is printed even when the PNG could not be written; only the exit code tells
        // the two apart.
        ctx->test->quit_(status == CAIRO_STATUS_SUCCESS ? 0 : 1);
      },
      new Context{this, report});
}

}  // namespace quorvex::host
