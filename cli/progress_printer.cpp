/*
 * Draws progress records on a stream, redrawn in place on a terminal and as separate lines
 * elsewhere. The label given at construction selects plain percentages; without it the records are
 * drawn as steps. The remembered step and tenth keep line output short, and finish() ends a bar
 * that is still open, so it belongs before other text is printed.
 */
#include "cli/progress_printer.h"

#include <utility>

namespace quorvex::cli {

namespace {

constexpr int kBarWidth = 30;

// Readable names of the firmware update's steps; other steps show as they come.
std::string stepText(const std::string& step) {
  static const std::pair<const char*, const char*> names[] = {
      {"beforeToBoot", "starting the update"},            {"afterToBoot", "boot loader requested"},
      {"beforeToBootDelay", "waiting for the boot loader"}, {"afterToBootDelay", "looking for the boot loader"},
      {"isWriting", "writing"},                            {"afterWrite", "image written and validated"},
      {"beforeToApp", "switching to the application"},     {"AfterToApp", "switched to the application"},
      {"beforeToAppDelay", "waiting for the application"}, {"AfterToAppDelay", "looking for the keyboard"},
      {"noDevice", "keyboard not found after switching to the boot loader"},
      {"APPNoDevice", "keyboard not found after switching back to the application"},
  };
  for (const auto& [key, text] : names) {
    if (step == key) return text;
  }
  return step;
}

}  // namespace

void ProgressPrinter::operator()(const nlohmann::json& record) {
  if (label_) {
    drawPercentage(record);
  } else {
    drawStep(record);
  }
}

void ProgressPrinter::drawStep(const nlohmann::json& record) {
  const std::string step = record.value("updateStatus", "");
  const int percentage = record.value("percentage", 0);
  const auto current = record.value("current", std::size_t{0});
  const auto total = record.value("total", std::size_t{0});
  if (terminal_) {
    // 45% gives 45 * 30 / 100 = 13 marks and 17 dots. The percentage must lie within 0 to 100, or
    // one of the two counts turns negative before its cast to size_t.
    const int filled = percentage * kBarWidth / 100;
    // The closing escape sequence clears the rest of the line, so a shorter step text leaves no
    // tail of a longer one.
    out_ << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
         << std::string(static_cast<std::size_t>(kBarWidth - filled), '.') << "] " << (percentage < 10 ? "  " : percentage < 100 ? " " : "")
         << percentage << "%  " << stepText(step) << "\x1b[K" << std::flush;
    barOpen_ = true;
    return;
  }
  if (step == "isWriting") {
    // 41% and 49% share tenth 4 and give one line; coming from another step prints a line even in
    // the same tenth.
    const int tenth = percentage / 10;
    if (step == lastStep_ && tenth == lastTenth_) return;
    lastTenth_ = tenth;
    out_ << "writing " << percentage << "% (" << current << "/" << total << " bytes)\n";
  } else if (step != lastStep_) {
    out_ << stepText(step) << "\n";
  }
  lastStep_ = step;
}

void ProgressPrinter::drawPercentage(const nlohmann::json& record) {
  const int percentage = record.value("percentage", 0);
  if (terminal_) {
    // The last record, at 100%, ends the line.
    out_ << "\r" << *label_ << " " << percentage << "%" << (percentage >= 100 ? "\n" : "") << std::flush;
  } else if (percentage / 10 != lastTenth_) {
    lastTenth_ = percentage / 10;
    out_ << *label_ << " " << percentage << "%\n";
  }
}

void ProgressPrinter::finish() {
  if (barOpen_) out_ << "\n";
  barOpen_ = false;
}

sdk::ProgressFn drawProgress(std::shared_ptr<ProgressPrinter> printer,
                             std::function<nlohmann::json(const nlohmann::json&)> adapt) {
  // The callback shares ownership of the printer, but the printer only refers to its stream, which
  // must outlive the callback.
  return [printer = std::move(printer), adapt = std::move(adapt)](const nlohmann::json& record) {
    if (adapt) {
      (*printer)(adapt(record));
    } else {
      (*printer)(record);
    }
  };
}

}  // namespace quorvex::cli
