#pragma once
// The answers to a run's modal windows, given without a user: keyed by the
// window's id (a message's id, or one of the fixed ids below), filled by the
// command line's options or by a test, and consulted by every view before it
// shows a modal window. An answer either stands in for the window (it is
// never shown) or is given once the window has been shown and painted, after
// the board's hook has seen it open (a screenshot, a look at its controls).
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vq {

// Ids of the modal windows that are no messages.
namespace dialog {
inline constexpr char kLicence[] = "licence";               // ShowLicence
inline constexpr char kPrivacyPolicy[] = "privacy-policy";  // ShowPrivacyPolicy
inline constexpr char kUpdateNotice[] = "update-notice";    // ShowUpdateNotice
inline constexpr char kFolderPicker[] = "folder-picker";    // PickFolder
inline constexpr char kSaveFile[] = "save-file";            // AskSaveFile
}  // namespace dialog

struct DialogAnswer {
  // A question's "Yes"; the licence left with "Yes" and "Next >>>" (false:
  // "Cancel"). Messages and notices are closed either way.
  bool yes = true;
  // The folder picker's Windows folder, the save dialog's host file; nothing: cancelled.
  std::optional<std::string> path = std::nullopt;
  // Shown and painted first, the hook called, then answered.
  bool afterShown = false;

  static DialogAnswer Yes() { return {}; }
  static DialogAnswer No() { return {.yes = false}; }
  static DialogAnswer Path(std::optional<std::string> path) { return {.path = std::move(path)}; }
  // Answered with `yes` once shown, painted and seen by the hook.
  static DialogAnswer WhenShown(bool yes = true) { return {.yes = yes, .afterShown = true}; }
};

class DialogAnswers {
 public:
  // The answer of every showing of `id`.
  void Always(std::string_view id, DialogAnswer answer);
  // The answer of the next showing only, ahead of a standing one; several queue up.
  void Once(std::string_view id, DialogAnswer answer);
  void Forget(std::string_view id);
  // The answer of every id that has none of its own.
  void Otherwise(DialogAnswer answer);

  // Called by a view before it shows `id`: the answer for this showing,
  // nothing when the user answers. Records the id either way.
  std::optional<DialogAnswer> Consult(std::string_view id);
  // Called by a view while `id` stands open and painted, before it gives an
  // answer marked afterShown.
  void Shown(std::string_view id);

  // Sees each window answered afterShown while it is open.
  std::function<void(std::string_view id)> onShown;

  // Every id consulted so far, oldest first.
  std::vector<std::string> Consulted() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, DialogAnswer, std::less<>> standing_;
  std::map<std::string, std::deque<DialogAnswer>, std::less<>> once_;
  std::optional<DialogAnswer> otherwise_;
  std::vector<std::string> consulted_;
};

}  // namespace vq
