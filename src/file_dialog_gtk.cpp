/*
 * Turns a FileDialogRequest into a native GTK chooser, runs it, and hands back the chosen name as
 * an owned string.
 */
#include "src/file_dialog_gtk.h"

namespace quorvex::host {

std::optional<std::string> runGtkFileDialog(GtkWindow* parent, const FileDialogRequest& request) {
  const GtkFileChooserAction action = request.save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN;
  const std::string title = !request.title.empty() ? request.title : (request.save ? "Save" : "Open");
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.c_str(), parent, action, request.save ? "_Save" : "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  if (request.save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!request.suggestedName.empty()) gtk_file_chooser_set_current_name(chooser, request.suggestedName.c_str());
  }
  for (const FileFilter& f : request.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    std::string label = f.name;
    for (const std::string& ext : f.extensions) {
      const std::string pattern = "*." + ext;
      gtk_file_filter_add_pattern(filter, pattern.c_str());
      // A filter "Firmware" with bin and hex grows to "Firmware (*.bin", then "Firmware (*.bin,
      // *.hex", and is closed below; without extensions the bare name stays, with no bracket.
      label += (label == f.name ? " (" : ", ") + pattern;
    }
    if (!f.extensions.empty()) label += ")";
    gtk_file_filter_set_name(filter, label.c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the filter
  }
  std::optional<std::string> chosen;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    // GTK allocates the name, so it is copied and then freed with g_free; a null name, as for a
    // choice without a local path, ends like a cancel.
    if (char* name = gtk_file_chooser_get_filename(chooser)) {
      chosen = name;
      g_free(name);
    }
  }
  g_object_unref(dialog);
  return chosen;
}

}  // namespace quorvex::host
