/*
 * Finds each control by name in a live window, casts the widget to the Qt classes it knows and
 * copies what the widget reports into the plain structs the contract compares. Calls go in through
 * view() and are read back here from the same window_, so a test sees the effect of its own calls.
 * A name passed in must belong to a control of the window, as the widget found is used at once.
 */
#pragma once
// The Qt window as a subject of the view contract: every state read from its
// widgets. Needs a QApplication (the suite's main makes one, offscreen).
#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTreeWidget>

#include "view_subject.h"
#include "wizard/qt/wizard_window.h"

namespace vq::test {

class QtViewSubject final : public ViewSubject {
 public:
  WizardView& view() override { return window_; }

  ShownControl Control(std::string_view name) override {
    QWidget* w = window_.Control(name);
    ShownControl shown;
    const QRect place = w->geometry();
    shown.left = place.left();
    shown.top = place.top();
    shown.width = place.width();
    shown.height = place.height();
    // isHidden() holds the widget's own flag; isVisible() would be false for any child while the
    // window itself is not on screen.
    shown.visible = !w->isHidden();
    shown.enabled = w->isEnabled();
    // Fields the widget's class does not offer keep their defaults, so selected stays -1 and the
    // colours stay empty.
    if (auto* label = qobject_cast<QLabel*>(w)) {
      shown.text = label->text().toStdString();
      shown.textColour = RgbOf(label->palette().color(QPalette::WindowText));
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      shown.text = edit->text().toStdString();
      shown.textColour = RgbOf(edit->palette().color(QPalette::Text));
      shown.background = RgbOf(edit->palette().color(QPalette::Base));
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      shown.text = button->text().toStdString();
      shown.checked = button->isChecked();
    } else if (auto* box = qobject_cast<QComboBox*>(w)) {
      shown.selected = box->currentIndex();
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
      shown.text = group->title().toStdString();
      auto* buttons = group->findChild<QButtonGroup*>();
      // checkedId() is also -1 when no button is checked. The tests compare this with an item
      // number, so the group's ids have to count the items from 0.
      shown.selected = buttons ? buttons->checkedId() : -1;
    }
    return shown;
  }

  std::vector<ListRow> Rows(std::string_view list) override {
    auto* tree = qobject_cast<QTreeWidget*>(window_.Control(list));
    std::vector<ListRow> rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = tree->topLevelItem(i);
      ListRow row;
      row.caption = item->data(0, gui::WizardWindow::kCaptionRole).toString().toStdString();
      row.picture = item->data(0, gui::WizardWindow::kPictureRole).toInt();
      for (int c = 1; c < tree->columnCount(); ++c) row.subItems.push_back(item->text(c).toStdString());
      // A text without a column of its own is stored beside column 1 and goes last, after the
      // texts of the shown columns.
      const QVariant hidden = item->data(1, gui::WizardWindow::kCaptionRole);
      if (hidden.isValid()) row.subItems.push_back(hidden.toString().toStdString());
      rows.push_back(row);
    }
    return rows;
  }
  std::int64_t ProgressMax() override { return window_.findChild<QProgressBar*>()->maximum(); }
  std::int64_t Progress() override { return window_.findChild<QProgressBar*>()->value(); }
  std::vector<std::string> LogLines() override {
    const QString text = window_.findChild<QPlainTextEdit*>()->toPlainText();
    std::vector<std::string> lines;
    // split() turns an empty text into one empty line, so an empty log has to return before it.
    if (text.isEmpty()) return lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) lines.push_back(line.toStdString());
    return lines;
  }
  bool TimerRunning(std::string_view timer) override { return window_.TimerActive(timer); }

 private:
  static Rgb RgbOf(const QColor& c) { return {c.red(), c.green(), c.blue()}; }
  gui::WizardWindow window_;
};

}  // namespace vq::test
