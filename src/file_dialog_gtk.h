#pragma once
// The desktop's file dialog through GTK (a portal's where the desktop provides one), modal to
// `parent`. Runs a nested main loop until the user answers; call it on the GTK thread.
#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "src/file_dialogs.h"

namespace quorvex::host {

// The chosen path, or nothing when the user cancelled.
std::optional<std::string> runGtkFileDialog(GtkWindow* parent, const FileDialogRequest& request);

}  // namespace quorvex::host
