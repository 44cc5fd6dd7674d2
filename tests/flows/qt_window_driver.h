/*
 * Turns driver calls into QTest input and widget reads on one WizardWindow. Calls that name a
 * control find it through W and cast it to the widget type they need. Direct input has run its
 * handlers when the call returns, while work queued for later needs RunUntil to turn the event
 * loop. The driver holds a widget, so a QApplication must exist before one is made.
 */
#pragma once
// The Qt window under the flow table: a user's doing as QTest's mouse and key
// events, what it shows read from the widgets.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>

#include "window_driver.h"
#include "wizard/qt/dialogs.h"
#include "wizard/qt/wizard_window.h"

namespace vq::test {

class QtWindowDriver final : public WindowDriver {
 public:
  QtWindowDriver() {
    // Counts signals instead of setting a flag, so a flow can tell one close from a repeated one.
    QObject::connect(&window_, &gui::WizardWindow::Closed, [this] { ++closed_; });
  }

  WizardView& view() override { return window_; }
  void SetEvents(gui::WindowEvents* events) override { window_.SetEvents(events); }
  bool Show() override {
    window_.ShowCentred();
    // Waits until the window system has really exposed the window; false means it did not happen
    // within QTest's default time.
    return QTest::qWaitForWindowExposed(&window_);
  }

  void Click(std::string_view control) override { QTest::mouseClick(W(control), Qt::LeftButton); }
  void Type(std::string_view control, std::string_view text) override {
    // A string_view need not end in a zero, so the length is passed along.
    QTest::keyClicks(W(control), QString::fromUtf8(text.data(), static_cast<int>(text.size())));
  }
  void Key(std::string_view control, int virtualKey, bool ctrl, bool alt) override {
    Qt::KeyboardModifiers modifiers;
    if (ctrl) modifiers |= Qt::ControlModifier;
    if (alt) modifiers |= Qt::AltModifier;
    // Letters and digits share their codes with Qt's; the rest the controller looks at.
    int key = virtualKey;
    // 'T' is 84 in both code sets, but Qt numbers Return and Escape far outside the character
    // range, so these two are translated.
    if (virtualKey == 13) key = Qt::Key_Return;
    if (virtualKey == 27) key = Qt::Key_Escape;
    QTest::keyClick(W(control), static_cast<Qt::Key>(key), modifiers);
  }
  void ClickRow(std::string_view list, int row) override {
    auto* tree = qobject_cast<QTreeWidget*>(W(list));
    // Item views take mouse input on their viewport, and visualItemRect is in the viewport's
    // coordinates. The row must be scrolled into view for the click to hit it.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualItemRect(tree->topLevelItem(row)).center());
  }
  void ChooseItem(std::string_view control, int index) override {
    QWidget* w = W(control);
    if (auto* box = qobject_cast<QComboBox*>(w)) {
      // Setting the index from code does not emit activated, which Qt keeps for a user's choice,
      // so it is emitted by hand.
      box->setCurrentIndex(index);
      emit box->activated(index);
      return;
    }
    auto* radio = w->findChild<QButtonGroup*>()->button(index);
    // A radio button reacts only on its mark and text, so the middle of a wide one could miss; x =
    // 8 aims at the mark.
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
  }
  void ChooseMenuItem(std::string_view item) override {
    // A name that matches no action triggers nothing.
    for (QAction* action : window_.GroupMenu()->actions()) {
      if (action->objectName() == QLatin1String(item.data(), static_cast<int>(item.size())))
        action->trigger();
    }
  }
  // Goes through the window's close event as a request from the frame does. The handle exists only
  // once the window has been shown.
  void RequestClose() override { window_.windowHandle()->close(); }

  // isHidden tells the control's own flag; isVisible would also be false while a parent is hidden.
  bool Shown(std::string_view control) override { return !W(control)->isHidden(); }
  bool InView(std::string_view control) override { return W(control)->y() < window_.height(); }
  std::pair<int, int> Place(std::string_view control) override { return {W(control)->x(), W(control)->y()}; }
  std::pair<int, int> Size(std::string_view control) override {
    return {W(control)->width(), W(control)->height()};
  }
  std::string Text(std::string_view control) override {
    QWidget* w = W(control);
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text().toStdString();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text().toStdString();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text().toStdString();
    // Widgets of other kinds give an empty text.
    return {};
  }
  bool Checked(std::string_view control) override {
    return qobject_cast<QAbstractButton*>(W(control))->isChecked();
  }
  int Selected(std::string_view control) override {
    QWidget* w = W(control);
    if (auto* box = qobject_cast<QComboBox*>(w)) return box->currentIndex();
    // The button ids are the region indexes; with none checked this is -1.
    return w->findChild<QButtonGroup*>()->checkedId();
  }
  bool TextIsRed(std::string_view control) override {
    return W(control)->palette().color(QPalette::WindowText) == QColor(Qt::red);
  }
  std::vector<ListRow> Rows(std::string_view list) override {
    auto* tree = qobject_cast<QTreeWidget*>(W(list));
    std::vector<ListRow> rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = tree->topLevelItem(i);
      ListRow row;
      // Caption and picture come from data roles on the first column, not from its displayed text.
      // Sub-items start at column 1, so subItems[1] is column 2.
      row.caption = item->data(0, gui::WizardWindow::kCaptionRole).toString().toStdString();
      row.picture = item->data(0, gui::WizardWindow::kPictureRole).toInt();
      for (int c = 1; c < tree->columnCount(); ++c) row.subItems.push_back(item->text(c).toStdString());
      rows.push_back(row);
    }
    return rows;
  }
  bool LicenceShowsYes() override { return window_.Licence()->Accept()->isChecked(); }
  bool Closing() override { return window_.Closing(); }
  int ClosedCount() override { return closed_; }
  bool RunUntil(const std::function<bool()>& done, int limitMs) override {
    // Waiting events are handled before the first check, so even a limit of 0 delivers what is
    // already queued.
    QCoreApplication::processEvents();
    return done() || QTest::qWaitFor(done, limitMs);
  }

 private:
  QWidget* W(std::string_view name) const { return window_.Control(name); }

  gui::WizardWindow window_;
  int closed_ = 0;
};

}  // namespace vq::test
