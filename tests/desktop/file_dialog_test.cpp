// The desktop's file dialog, answered the way a user would: pick a file, type a name, cancel.
// Needs a display (ctest runs this program under Xvfb).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "src/file_dialog_gtk.h"

namespace quorvex::host::testing {
namespace {

namespace fs = std::filesystem;

// A stand-in user: waits for the dialog, notes what it shows, then chooses or cancels.
struct User {
  bool cancel = false;
  fs::path folder;   // where to look
  std::string name;  // the file to pick (open) or the name to type (save)

  // The fields from here on are written by actAsUser while the dialog is open; the tests read them
  // after it has closed.
  std::string title;
  std::vector<std::string> filters;
  std::string proposedName;
  bool prepared = false;
  int ticks = 0;
};

constexpr int kTickMs = 50;
constexpr int kPatienceTicks = 200;  // 10 s, then the user gives up and cancels

// Looks through the program's top-level windows, because the dialog is created inside
// runGtkFileDialog and the test has no pointer to it. Hidden dialogs are passed over. If several
// are visible, the last one in the list wins.
GtkWidget* visibleFileDialog() {
  GList* all = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* l = all; l; l = l->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) found = GTK_WIDGET(l->data);
  }
  // The list belongs to the caller but the windows in it do not, so just the list is freed.
  g_list_free(all);
  return found;
}

// GTK gives null for a title or name that isn't set, and a std::string must not be built from
// null.
std::string text(const char* s) { return s ? s : ""; }

// Timer callback that plays one step per tick. The first tick that finds the dialog notes its
// contents and enters the choice; later ticks wait until the dialog reports that choice and then
// accept it. G_SOURCE_CONTINUE asks for another tick, G_SOURCE_REMOVE ends the timer.
gboolean actAsUser(gpointer data) {
  auto* user = static_cast<User*>(data);
  ++user->ticks;
  GtkWidget* dialog = visibleFileDialog();
  if (!dialog) return user->ticks > kPatienceTicks ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  const bool save = gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE;
  // Notes are taken before anything is entered, otherwise proposedName would hold the name typed
  // below and not the one the dialog suggested.
  if (!user->prepared) {
    user->title = text(gtk_window_get_title(GTK_WINDOW(dialog)));
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    for (GSList* f = filters; f; f = f->next) user->filters.push_back(text(gtk_file_filter_get_name(GTK_FILE_FILTER(f->data))));
    g_slist_free(filters);
    if (save) {
      // The name is a fresh string owned by the caller, so it is copied and then freed.
      gchar* proposed = gtk_file_chooser_get_current_name(chooser);
      user->proposedName = text(proposed);
      g_free(proposed);
    }
  }
  // Cancelling comes after the notes, which is why the cancel test can still check the title.
  if (user->cancel || user->ticks > kPatienceTicks) {
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    return G_SOURCE_REMOVE;
  }
  if (!user->prepared) {
    user->prepared = true;
    // A file to save need not exist, so folder and name are set separately; a file to open is
    // selected by its full path.
    if (save) {
      gtk_file_chooser_set_current_folder(chooser, user->folder.c_str());
      gtk_file_chooser_set_current_name(chooser, user->name.c_str());
    } else {
      gtk_file_chooser_set_filename(chooser, (user->folder / user->name).c_str());
    }
    return G_SOURCE_CONTINUE;
  }
  // The dialog takes the choice once the folder has loaded.
  gchar* chosen = gtk_file_chooser_get_filename(chooser);
  // The name is null while nothing is selected. Accepting before it matches could return another
  // file or none.
  const bool ready = chosen && fs::path(chosen) == user->folder / user->name;
  g_free(chosen);
  if (ready) {
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

class GtkFileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip leaves SetUp at once, but TearDown still runs, hence its checks for a null window and
    // an empty path.
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    dir = fs::temp_directory_path() / ("quorvex-dialog-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show(window);
  }
  void TearDown() override {
    if (window) gtk_widget_destroy(window);
    if (!dir.empty()) fs::remove_all(dir);
  }

  // The timer is started first because runGtkFileDialog returns only once the dialog is answered,
  // and the answer comes from the timer.
  std::optional<std::string> answeredBy(User& user, const FileDialogRequest& request) {
    user.folder = dir;
    g_timeout_add(kTickMs, actAsUser, &user);
    const auto result = runGtkFileDialog(GTK_WINDOW(window), request);
    // The timer holds a pointer to the test's local User, so it must be gone before that object
    // is. If it has already ended, nothing is found to remove.
    g_source_remove_by_user_data(&user);  // when the user had nothing left to do
    return result;
  }

  fs::path dir;
  GtkWidget* window = nullptr;
};

TEST_F(GtkFileDialogTest, OpenGivesThePickedFileAndShowsTheFilters) {
  // The file must exist before the dialog opens, since the user can pick just what is in the
  // folder.
  std::ofstream(dir / "image.bin") << "firmware";
  User user;
  user.name = "image.bin";
  FileDialogRequest request;
  request.title = "Choose firmware";
  request.filters = {{"Firmware", {"bin", "hex"}}, {"Pictures", {"gif"}}};
  const auto chosen = answeredBy(user, request);
  ASSERT_TRUE(chosen.has_value()) << "the dialog did not take the file";
  EXPECT_EQ(fs::path(*chosen), dir / "image.bin");
  EXPECT_EQ(user.title, "Choose firmware");
  // The dialog shows each filter with its patterns.
  EXPECT_EQ(user.filters, (std::vector<std::string>{"Firmware (*.bin, *.hex)", "Pictures (*.gif)"}));
}

TEST_F(GtkFileDialogTest, SaveProposesTheSuggestedNameAndGivesTheTypedOne) {
  User user;
  user.name = "mine.json";
  FileDialogRequest request;
  request.save = true;
  request.suggestedName = "quorvex-config.json";
  const auto chosen = answeredBy(user, request);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(fs::path(*chosen), dir / "mine.json");
  EXPECT_EQ(user.proposedName, "quorvex-config.json");
  // The request sets no title, so the default for saving appears; the cancel test sees "Open" for
  // the other case.
  EXPECT_EQ(user.title, "Save");
  EXPECT_FALSE(fs::exists(dir / "mine.json")) << "the dialog only chooses; the bridge writes";
}

TEST_F(GtkFileDialogTest, CancelGivesNothing) {
  User user;
  user.cancel = true;
  user.name = "unused";
  EXPECT_FALSE(answeredBy(user, FileDialogRequest{}).has_value());
  EXPECT_EQ(user.title, "Open");
}

}  // namespace
}  // namespace quorvex::host::testing
