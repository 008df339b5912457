/*
 * Shows the packaged interface in a GTK window with a WebKit view and joins it to the bridge. The
 * page loads over a custom scheme answered here, sends requests as script messages, and receives
 * events as evaluated script. GTK and WebKit objects are used on the thread that runs gtk_main,
 * while the bridge's work runs on the runtime's io context. Calls cross with asio::post in one
 * direction and postToMain in the other. The run builds the window, hooks up the bridge, starts
 * the core's thread, and undoes this once the main loop ends.
 */
#include "src/native_window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "src/asset_server.h"
#include "src/asset_table.h"
#include "src/file_dialog_gtk.h"
#include "src/host_options.h"
#include "util/app_dirs.h"
#include "util/log.h"

namespace quorvex::host {

namespace {

constexpr const char* kScheme = "quorvex";
constexpr const char* kStartPage = "quorvex://app/index.html";
// The signal name connected in buildWindow carries this same word after its "::"; the two must
// change together, or messages reach no handler.
constexpr const char* kHandlerName = "quorvex";

// Runs `fn` on the GTK main loop.
void postToMain(std::function<void()> fn) {
  // GLib carries a single pointer, so the function moves to the heap. The destroy callback frees
  // it whether the source has run or is removed unrun. Posts share one priority and so run in the
  // order they were made.
  auto* boxed = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Makes the source run once; otherwise the function would be called again on every turn of
        // the loop.
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// The window check's file dialog: the prepared path, at once.
Awaitable<std::optional<std::string>> answerWith(std::string path) { co_return path; }

// Cuts parameters off: "text/html; charset=utf-8" becomes "text/html". Without a semicolon find
// gives npos and the whole string stays.
std::string mimeOnly(const std::string& contentType) { return contentType.substr(0, contentType.find(';')); }

// Callbacks hold this object as a bare pointer, so it has to outlive the main loop and its hooks
// in the bridge; run removes those hooks before it returns.
class NativeApp {
 public:
  NativeApp(app::Runtime& runtime, Bridge& bridge, NativeOptions options)
      : runtime_(runtime), bridge_(bridge), options_(std::move(options)) {}

  int run();

 private:
  void buildWindow();
  void setIcon();
  void sendEvent(const std::string& text);
  static void onSchemeRequest(WebKitURISchemeRequest* request, gpointer self);
  static gboolean onScriptMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self);
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  std::optional<std::string> runFileDialog(const FileDialogRequest& request);
  Awaitable<std::optional<std::string>> fileDialog(FileDialogRequest request);
  void quit(int code);

  app::Runtime& runtime_;
  Bridge& bridge_;
  NativeOptions options_;
  // Not cleared when the window is destroyed; quitting_ is what tells that it may no longer be
  // used.
  GtkWidget* window_ = nullptr;
  // Owned by the window, and set back to null by the destroy handler.
  WebKitWebView* view_ = nullptr;
  std::unique_ptr<WindowSelfTest> selfTest_;  // with --self-test
  // Stays 0 when the user closes the window; only quit changes it.
  int exitCode_ = 0;
  // Set by quit or by the destroy handler, whichever comes first. From then on events are dropped
  // and file dialogs answer as if cancelled.
  bool quitting_ = false;
};

// Tries the chosen files first and the asset table second. An unknown or expired file id is not an
// error at once: it falls through to the asset lookup.
void NativeApp::onSchemeRequest(WebKitURISchemeRequest* request, gpointer self) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A file the user chose in this window's dialog, as it is.
  if (const auto chosen = static_cast<NativeApp*>(self)->bridge_.chosenFiles().atPath(path ? path : "")) {
    // The stream reads the kept bytes in place; the last reference goes with the stream.
    auto* keep = new std::shared_ptr<const std::string>(chosen);
    GBytes* bytes = g_bytes_new_with_free_func(chosen->data(), chosen->size(),
                                               [](gpointer p) { delete static_cast<std::shared_ptr<const std::string>*>(p); }, keep);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(chosen->size()));
    webkit_uri_scheme_response_set_content_type(response, "application/octet-stream");
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_request_finish_with_response(request, response);
    // The request, the response and the stream hold references of their own, so dropping these
    // leaves the data alive until WebKit has read it.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
    return;
  }
  const ServedAsset served = serveAsset(servedAssets(), path ? path : "/");
  std::string body;
  bool ok = served.entry != nullptr;
  if (ok) {
    try {
      body = decompressAsset(*served.entry);
    } catch (const std::exception& e) {
      logLine(std::string("asset ") + std::string(served.entry->key) + ": " + e.what());
      // An asset that cannot be unpacked is logged and then answered like a missing one, because
      // an exception must not pass through WebKit's C callback.
      ok = false;
    }
  }
  if (!ok) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // Copies the body, unlike the chosen file above: body is a local and is gone before WebKit reads
  // the stream.
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_content_type(response, mimeOnly(served.contentType).c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

gboolean NativeApp::onScriptMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self) {
  auto* app = static_cast<NativeApp*>(self);
  std::string text;
  // A string goes on as it is and any other value is written out as JSON, so the bridge gets text
  // either way.
  if (jsc_value_is_string(value)) {
    char* s = jsc_value_to_string(value);
    text = s ? s : "";
    g_free(s);
  } else {
    char* s = jsc_value_to_json(value, 0);
    text = s ? s : "";
    g_free(s);
  }
  // The reply is sent after this handler has returned, so the context and the reply each get an
  // extra reference here. The posted answer releases both, which means answer may be called only
  // once per message.
  JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  webkit_script_message_reply_ref(reply);
  SendFn answer = [context, reply](std::string replyText) {
    postToMain([context, reply, replyText = std::move(replyText)] {
      JSCValue* result = jsc_value_new_string(context, replyText.c_str());
      webkit_script_message_reply_return_value(reply, result);
      g_object_unref(result);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  };
  SendFn progress = [app](std::string eventText) {
    postToMain([app, eventText = std::move(eventText)] { app->sendEvent(eventText); });
  };
  Bridge& bridge = app->bridge_;
  // Hands the message to the core and returns at once, so the window stays responsive while the
  // bridge works.
  asio::post(app->runtime_.io(), [&bridge, text = std::move(text), answer, progress]() mutable {
    bridge.handle(std::move(text), std::nullopt, answer, progress);
  });
  // TRUE tells WebKit that the message is handled and that the reply may come later.
  return TRUE;
}

void NativeApp::sendEvent(const std::string& text) {
  if (quitting_ || !view_) return;
  // The text is dumped as a JSON string to become a script literal: {"a":1} turns into
  // "{\"a\":1}", and the page's function receives the original text. The test in front drops
  // events that arrive before the page has defined that function.
  const std::string script =
      "window.__quorvexDispatch && window.__quorvexDispatch(" + nlohmann::json(text).dump() + ");";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

std::optional<std::string> NativeApp::runFileDialog(const FileDialogRequest& request) {
  // A dialog posted before the window closed can still get its turn afterwards; it then ends like
  // a cancel, so the waiting coroutine is answered.
  if (quitting_ || !window_) return std::nullopt;
  return runGtkFileDialog(GTK_WINDOW(window_), request);
}

// Runs the dialog on the window's thread and completes on the core's executor.
Awaitable<std::optional<std::string>> NativeApp::fileDialog(FileDialogRequest request) {
  using Result = std::optional<std::string>;
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(Result)>(
      [this](auto handler, FileDialogRequest req) {
        // The handler can only be moved, but std::function needs a copyable callable, so it
        // travels behind a shared_ptr.
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        postToMain([this, shared, req = std::move(req)] {
          Result result = runFileDialog(req);
          // Calling the handler directly would resume the coroutine on the GTK thread; posting to
          // its own executor takes it back to the core.
          auto ex = asio::get_associated_executor(*shared);
          asio::post(ex, [shared, result = std::move(result)]() mutable { (*shared)(std::move(result)); });
        });
      },
      asio::use_awaitable, std::move(request));
}

void NativeApp::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* app = static_cast<NativeApp*>(self);
  if (event == WEBKIT_LOAD_FINISHED && app->selfTest_) app->selfTest_->pageLoaded();
}

// The first call decides the exit code. Both fields are set before the destroy call, because that
// runs the destroy handler, and so gtk_main_quit, before it returns.
void NativeApp::quit(int code) {
  if (quitting_) return;
  quitting_ = true;
  exitCode_ = code;
  if (selfTest_) selfTest_->stop();
  if (window_) gtk_widget_destroy(window_);
}

void NativeApp::setIcon() {
  // The window shows the 32-pixel picture: the installed theme icon, else the packaged page icon.
  gtk_window_set_default_icon_name("quorvex");
  const AssetEntry* logo = servedAssets().find("/logo.png");
  if (!logo) return;
  std::string png;
  try {
    png = decompressAsset(*logo);
  } catch (const std::exception&) {
    return;
  }
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    // The loader owns this picture, so it is not released here; the scaled copy is a new object
    // and is released once the window holds it.
    if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) {
      GdkPixbuf* icon = gdk_pixbuf_scale_simple(pixbuf, 32, 32, GDK_INTERP_BILINEAR);
      gtk_window_set_icon(GTK_WINDOW(window_), icon);
      g_object_unref(icon);
    }
  } else {
    // A loader has to be closed before its last reference goes, even after a failed write.
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
}

// The scheme, the message handler and the view's signals are all in place before the start page is
// loaded, since that load already depends on them.
void NativeApp::buildWindow() {
  const AppDirectories dirs = appDirectories();
  const std::string dataDir = (dirs.data / "webview").string();
  const std::string cacheDir = (dirs.cache / "webview").string();
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", dataDir.c_str(), "base-cache-directory", cacheDir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_register_uri_scheme(context, kScheme, &NativeApp::onSchemeRequest, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Lets WebKit treat pages of this scheme as a secure origin, as it does HTTPS; the next call
  // lets the scheme take part in cross-origin requests.
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::quorvex", G_CALLBACK(&NativeApp::onScriptMessage), this);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName, nullptr))
    throw std::runtime_error("the web view refused the bridge's message handler");

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  g_object_unref(context);
  g_object_unref(content);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), kProductName);
  gtk_widget_set_name(window_, "main");
  gtk_window_set_default_size(GTK_WINDOW(window_), 800, 600);
  gtk_window_set_resizable(GTK_WINDOW(window_), TRUE);
  setIcon();
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  // Runs both when the user closes the window and when quit destroys it. view_ is cleared here so
  // that events still queued find no view.
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* app = static_cast<NativeApp*>(self);
                     app->quitting_ = true;
                     if (app->selfTest_) app->selfTest_->stop();
                     app->view_ = nullptr;
                     gtk_main_quit();
                   }),
                   this);
  // The page's window.close() closes the window, and with it the application.
  g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) { static_cast<NativeApp*>(self)->quit(0); }), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&NativeApp::onLoadChanged), this);
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer) {
                     logLine("the web view's process ended");
                   }),
                   nullptr);
  webkit_web_view_load_uri(view_, kStartPage);
  gtk_widget_show_all(window_);
}

// Blocks until the window is gone. The bridge's hooks are set before the core's thread starts, so
// this setup does not compete with it.
int NativeApp::run() {
  if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("cannot open the display");
  buildWindow();
  if (!options_.selfTest.snapshot.empty()) {
    // Needs the view, so it follows buildWindow. The load begun there finishes only through the
    // main loop, so pageLoaded is not missed.
    selfTest_ = std::make_unique<WindowSelfTest>(view_, options_.selfTest, [this](int code) { quit(code); });
  }
  if (options_.selfTest.file.empty()) {
    bridge_.setFileDialogs([this](FileDialogRequest request) { return fileDialog(std::move(request)); });
  } else {
    bridge_.setFileDialogs([file = options_.selfTest.file](FileDialogRequest) { return answerWith(file); }, true);
  }

  // Device events reach the page through the main loop.
  const int listener = bridge_.addListener([this](std::string text) {
    postToMain([this, text = std::move(text)] { sendEvent(text); });
  });
  runtime_.startThread([](const std::exception& e) {
    std::cerr << "quorvex: error while running the application: " << e.what() << std::endl;
    // Ends the process without running destructors, because the GTK thread is still inside
    // gtk_main and using the same objects.
    std::_Exit(1);
  });
  if (selfTest_) selfTest_->start();
  gtk_main();

  // Stop the core: close the keyboard and the backends; writes the page handed over are served
  // first, within a bound.
  runtime_.stopThread([&] {
    // Both hooks capture this object, which ends with runNativeWindow, while the bridge belongs to
    // main and lives on.
    bridge_.removeListener(listener);
    bridge_.setFileDialogs({});
  });
  return exitCode_;
}

}  // namespace

int runNativeWindow(app::Runtime& runtime, Bridge& bridge, const NativeOptions& options) {
  NativeApp app(runtime, bridge, options);
  return app.run();
}

}  // namespace quorvex::host
