#pragma once
// TForm1: the installer's one window. Every control of the control table is
// created at its design place with its name as objectName, so the
// controller's moves map one to one onto widgets. The window only draws what
// the controller decides (WizardView) and reports what the user does
// (WindowEvents).
#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "install/controls.h"
#include "install/ui_thread_relay.h"
#include "install/wizard_view.h"
#include "wizard/window_events.h"

class QDialog;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QMenu;

namespace vq::gui {

class LicenceDialog;
class PrivacyDialog;
class UpdateDialog;

class WizardWindow : public QWidget, public WizardView {
  Q_OBJECT
 public:
  // Where a list row keeps its picture (column 0) and its hidden texts: the
  // caption in column 0, a text past the shown columns in column 1.
  static constexpr int kPictureRole = Qt::UserRole;
  static constexpr int kCaptionRole = Qt::UserRole + 1;

  explicit WizardWindow(QWidget* parent = nullptr);
  ~WizardWindow() override;

  void SetEvents(WindowEvents* events) { events_ = events; }
  // The folder picker returns a host folder; this maps it to a Windows path of
  // the machine (nothing for a folder outside it). `startFolder` is where the
  // picker opens (the machine's drive C).
  void SetHostPathMapper(std::function<std::optional<std::string>(const std::filesystem::path&)> mapper,
                         std::filesystem::path startFolder);
  // Replace the platform dialogs (tests, scripted runs): the picker returns a
  // host folder, the save dialog a host file path; nothing means cancelled.
  void SetFolderDialog(std::function<std::optional<std::filesystem::path>(std::string_view title)> dialog) {
    folderDialog_ = std::move(dialog);
  }
  void SetSaveDialog(std::function<std::optional<std::string>(std::string_view name, std::string_view ext,
                                                              std::string_view filter)>
                         dialog) {
    saveDialog_ = std::move(dialog);
  }

  // Centres the window on its screen and shows it.
  void ShowCentred();

  QWidget* Control(std::string_view name) const;
  LicenceDialog* Licence() const { return licence_; }
  PrivacyDialog* Privacy() const { return privacy_; }
  UpdateDialog* UpdateNotice() const { return update_; }
  QMenu* GroupMenu() const { return groupMenu_; }
  bool Closing() const { return closing_; }
  bool TaskbarButtonHidden() const { return taskbarHidden_; }
  bool TimerActive(std::string_view timer) const;
  // Ids of the messages shown so far, oldest first.
  const std::vector<std::string>& MessagesShown() const { return messages_; }

  // ---- WizardView ----
  void SetVisible(std::string_view control, bool visible) override;
  void SetEnabled(std::string_view control, bool enabled) override;
  void PlaceAt(std::string_view control, int left, int top, int width = -1, int height = -1) override;
  void SetText(std::string_view control, std::string_view text) override;
  void SetTextColour(std::string_view control, Colour colour) override;
  void SetBackground(std::string_view control, Colour colour) override;
  void SetChecked(std::string_view control, bool checked) override;
  void SelectItem(std::string_view control, int index) override;
  void SelectAllText(std::string_view control) override;
  void SetProgressMax(std::int64_t maximum) override;
  void SetProgress(std::int64_t position) override;
  void Repaint() override;
  void ListReset(std::string_view list, const std::vector<ListRow>& rows) override;
  void ListRowChanged(std::string_view list, int index, const ListRow& row) override;
  void ListScrollTo(std::string_view list, int index) override;
  void LogLineAdded(std::string_view line) override;
  bool ShowLicence() override;
  void ShowPrivacyPolicy() override;
  void ShowUpdateNotice() override;
  std::optional<std::string> PickFolder(std::string_view title) override;
  std::optional<std::string> AskSaveFile(std::string_view proposedName, std::string_view extension,
                                         std::string_view filter) override;
  void ShowMessage(std::string_view id, std::string_view text, MessageKind kind) override;
  bool AskYesNo(std::string_view id, std::string_view caption, std::string_view text) override;
  void StartTimer(std::string_view timer, int intervalMs) override;
  void StopTimer(std::string_view timer) override;
  void HideTaskbarButton() override;
  bool ProcessPendingEvents() override;
  void RunInUiThread(const std::function<void()>& work) override;
  void Close() override;

 signals:
  // The window has closed: the program ends.
  void Closed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build();
  void BuildMenus();
  QFont DesignFont(const ControlDesign& design) const;
  QWidget* MakeControl(const ControlDesign& design);
  QWidget* MakeWidget(const ControlDesign& design);
  QWidget* MakeLabel(const ControlDesign& design);
  QWidget* MakeEdit(const ControlDesign& design);
  QWidget* MakeComboBox(const ControlDesign& design);
  QWidget* MakeRadioGroup(const ControlDesign& design);
  QWidget* MakeCheckBox(const ControlDesign& design);
  QWidget* MakeButton(const ControlDesign& design);
  QWidget* MakePicture(const ControlDesign& design);
  QWidget* MakeListView(const ControlDesign& design);
  QTreeWidget* MakeList(const char* name, const std::vector<std::pair<QString, int>>& columns);
  void FitStatuses(QTreeWidget* list, const ControlDesign& design);
  const QIcon& Icon(int picture);
  void FillItem(QTreeWidgetItem* item, int columns, const ListRow& row);
  QTreeWidget* List(std::string_view name) const;
  void HandleKeyDown(QKeyEvent* event);
  void BeginClosing();
  void AnswerWhenShown(QDialog* dialog, std::string_view id, std::function<void()> answer);

  std::map<std::string, QWidget*, std::less<>> controls_;
  std::map<std::string, QTimer*, std::less<>> timers_;
  std::map<int, QIcon> icons_;
  WindowEvents* events_ = nullptr;
  LicenceDialog* licence_ = nullptr;
  PrivacyDialog* privacy_ = nullptr;
  UpdateDialog* update_ = nullptr;
  QMenu* groupMenu_ = nullptr;
  std::function<std::optional<std::string>(const std::filesystem::path&)> hostToWindows_;
  std::filesystem::path pickerStart_;
  std::function<std::optional<std::filesystem::path>(std::string_view)> folderDialog_;
  std::function<std::optional<std::string>(std::string_view, std::string_view, std::string_view)> saveDialog_;
  std::vector<std::string> messages_;
  bool closing_ = false;
  bool taskbarHidden_ = false;
  bool frameFitted_ = false;
  // The key press last reported and its first receiver, so that the same
  // press travelling on to the parents is not reported again.
  const QEvent* lastKey_ = nullptr;
  QPointer<QWidget> lastKeyReceiver_;
  // Hand-offs from the downloader; the wake-up posts one Drain to the event loop.
  UiThreadRelay relay_{[this] {
    QMetaObject::invokeMethod(
        this, [this] { relay_.Drain(); }, Qt::QueuedConnection);
  }};
};

}  // namespace vq::gui
