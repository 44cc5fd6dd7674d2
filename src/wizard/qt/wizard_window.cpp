/*
 * Builds the installer's main window from a table of control designs and carries calls both ways
 * between it and the controller. Each widget is stored under its design name; view calls look the
 * name up and do nothing when it is unknown. User actions reach events_ through connected signals
 * and the event filter, using signals that changes made by view calls do not raise. Each dialog
 * first consults a prepared answer, which can replace the window or press its buttons once it is
 * shown. Closing happens once: it sets closing_, tells the controller, stops the timers and
 * rejects the open dialogs.
 */
#include "wizard/qt/wizard_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "common/user_interface.h"
#include "wizard/qt/design_fonts.h"
#include "wizard/qt/dialogs.h"
#include "wizard/qt/gradient.h"
#include "wizard/qt/pictures.h"
#include "wizard/qt/window_frame.h"
#include "wizard/stall_probe.h"

namespace vq::gui {

namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

// The edits whose characters go through the controller's key filters.
bool IsFilteredEdit(std::string_view name) {
  const ControlDesign* design = FindControlDesign(name);
  return design && design->kind == ControlKind::Edit && design->keys != KeyFilter::None;
}

// Labels and pictures that react to a click.
bool IsClickable(std::string_view name) {
  const ControlDesign* design = FindControlDesign(name);
  return design && design->clickable;
}

// The Windows key code of a Qt key, 0 for keys the controller never looks at.
int VirtualKey(int key) {
  // Qt numbers letters and digits by their ASCII codes (Key_A is 65, Key_0 is 48), which are also
  // the Windows key codes, so they pass through unchanged.
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return key;
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 13;
    case Qt::Key_Escape:
      return 27;
    case Qt::Key_Tab:
      return 9;
    case Qt::Key_Backspace:
      return 8;
    case Qt::Key_Space:
      return 32;
    default:
      return 0;
  }
}

// Colours without a fixed value, for which ColourValue returns nothing, become the fallback.
QColor ColourOf(Colour colour, QColor fallback) {
  const std::optional<Rgb> rgb = ColourValue(colour);
  return rgb ? QColor(rgb->red, rgb->green, rgb->blue) : fallback;
}

// A control's text colour: the one asked for, else its design colour, else the platform's.
QColor TextColourOf(std::string_view control, Colour colour, QColor platform) {
  const ControlDesign* design = FindControlDesign(control);
  if (colour == Colour::Default && design) colour = design->textColour;
  return ColourOf(colour, platform);
}

// "Plit tekstowy|*.log" (description|pattern pairs) as a Qt name filter.
QString QtNameFilter(std::string_view filter) {
  const QStringList parts = Q(filter).split(QLatin1Char('|'));
  QStringList filters;
  // Takes the parts in pairs: "Plit tekstowy|*.log" becomes "Plit tekstowy (*.log)", and several
  // pairs are joined by ";;" as Qt expects. A last description without a pattern is dropped.
  for (int i = 0; i + 1 < parts.size(); i += 2)
    filters << parts[i] + QStringLiteral(" (") + parts[i + 1] + QLatin1Char(')');
  return filters.join(QStringLiteral(";;"));
}

// Sets all three groups, so the colour stays the same when the window loses focus or the control
// is disabled.
void SetPaletteColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
  QPalette palette = widget->palette();
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    palette.setColor(group, role, colour);
  widget->setPalette(palette);
}

// A drop-down list that scrolls after a number of rows, as a Windows combo
// box does: styles that open the list as a menu (Fusion) show every item.
class ScrollingComboStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* answer) const override {
    if (hint == QStyle::SH_ComboBox_Popup) return 0;
    return QProxyStyle::styleHint(hint, option, widget, answer);
  }
};

// With an outer size of 611 x 325 these give a client area of 611 - 2 * 3 = 605 by 325 - 22 - 2 *
// 3 = 297, the upper limit that showEvent keeps to.
constexpr int kFrameBorder = 3;
constexpr int kShownLimitMs = 5000;  // the longest a window may take to show before it is answered
constexpr int kCaptionHeight = 22;

}  // namespace

WizardWindow::WizardWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  // The fonts are loaded before Build, which already measures controls with them. The dialogs come
  // after it, so the event filter that Build puts on every child present does not cover them and
  // their keys stay their own.
  LoadDesignFonts();
  Build();
  licence_ = new LicenceDialog(this);
  privacy_ = new PrivacyDialog(this);
  update_ = new UpdateDialog(this);
}

WizardWindow::~WizardWindow() = default;

void WizardWindow::Build() {
  setObjectName(QStringLiteral("TForm1"));
  setWindowTitle(QStringLiteral("Setup"));
  setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
  // Client area inside a tool-window frame (3-pixel borders, 22-pixel caption)
  // of outer size 611 x 325; the frame's real size is fitted once it is known.
  setFixedSize(kWindowWidth - 2 * kFrameBorder, kWindowHeight - kCaptionHeight - 2 * kFrameBorder);

  for (const auto& design : WizardControls()) controls_.emplace(design.name, MakeControl(design));
  BuildMenus();

  // Painting order: labels in front of pictures; the log view in front of all.
  for (const auto& design : WizardControls()) {
    // raise() puts a widget above all its siblings, so the order of calls decides what is in
    // front: labels in table order, then kFrontControl, which must stay last.
    if (design.kind == ControlKind::Label || design.kind == ControlKind::LinkLabel)
      controls_[design.name]->raise();
  }
  controls_[kFrontControl]->raise();

  // Keyboard preview: the window sees every key before the focused control.
  installEventFilter(this);
  // Covers only children that exist now, including inner ones such as the lists' viewports. A
  // control created later needs its own installEventFilter call to be seen by the key preview.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

// All the items go into one menu, which is opened from the owner of the first item. That owner
// must be a list, because its viewport is used to place the menu.
void WizardWindow::BuildMenus() {
  for (const auto& item : WizardMenuItems()) {
    QWidget* owner = Control(item.owner);
    if (!groupMenu_) {
      groupMenu_ = new QMenu(this);
      groupMenu_->setObjectName(QLatin1String(kGroupMenuName));
      auto* list = qobject_cast<QTreeWidget*>(owner);
      owner->setContextMenuPolicy(Qt::CustomContextMenu);
      // Scroll areas report the click in viewport coordinates, so the viewport has to map it;
      // mapping from the list itself would be off by the header and frame. popup() returns at once
      // and does not block the caller.
      connect(owner, &QWidget::customContextMenuRequested, this,
              [this, list](const QPoint& at) { groupMenu_->popup(list->viewport()->mapToGlobal(at)); });
    }
    QAction* action = groupMenu_->addAction(RowIcon(item.picture), QString::fromUtf8(item.text));
    action->setObjectName(QLatin1String(item.name));
    // The lambda keeps its own copy of the name and looks at events_ only when it fires, so the
    // menu can be built before a controller is attached. The controls' connections below work the
    // same way.
    const std::string name = item.name;
    connect(action, &QAction::triggered, this, [this, name] {
      if (events_) events_->Clicked(name);
    });
  }
}

// Starts from the window's own font, so Build must call setFont before it makes any control. The
// style is a set of bits, and bold, italic and underline combine freely.
QFont WizardWindow::DesignFont(const ControlDesign& design) const {
  QFont font = this->font();
  font.setBold(design.font & kBold);
  font.setItalic(design.font & kItalic);
  font.setUnderline(design.font & kUnderline);
  return font;
}

QWidget* WizardWindow::MakeLabel(const ControlDesign& design) {
  auto* label = new QLabel(QString::fromUtf8(design.text), this);
  const QFont font = DesignFont(design);
  // Labels use Tahoma in place of the window's font and take only the style bits from the design.
  // MakeControl leaves label fonts alone so that this choice survives.
  QFont tahoma(QStringLiteral("Tahoma"), 8);
  tahoma.setBold(font.bold());
  tahoma.setItalic(font.italic());
  tahoma.setUnderline(font.underline());
  label->setFont(tahoma);
  SetPaletteColour(label, QPalette::WindowText, TextColourOf(design.name, Colour::Default, Qt::white));
  if (design.kind == ControlKind::LinkLabel || design.clickable) label->setCursor(Qt::PointingHandCursor);
  return label;
}

QWidget* WizardWindow::MakeEdit(const ControlDesign& design) {
  auto* edit = new QLineEdit(QString::fromUtf8(design.text), this);
  edit->setFont(DesignFont(design));
  if (design.password) edit->setEchoMode(QLineEdit::Password);
  const std::string name = design.name;
  // textEdited reports typing only, not setText, so a text written by SetText does not return to
  // the controller as an edit.
  connect(edit, &QLineEdit::textEdited, this, [this, name](const QString& now) {
    if (events_) events_->TextEdited(name, now.toStdString());
  });
  if (const auto rgb = ColourValue(design.background))
    SetPaletteColour(edit, QPalette::Base, QColor(rgb->red, rgb->green, rgb->blue));
  return edit;
}

QWidget* WizardWindow::MakeComboBox(const ControlDesign& design) {
  auto* box = new QComboBox(this);
  if (design.items) {
    for (const auto& item : *design.items) box->addItem(QString::fromStdString(item));
    box->setCurrentIndex(design.selected);
  }
  if (design.visibleItems > 0) {
    // setStyle does not take ownership, so the style is made a child of the box and goes away with
    // it. Without this style, setMaxVisibleItems would have no effect where the list opens as a
    // menu.
    auto* style = new ScrollingComboStyle;
    style->setParent(box);
    box->setStyle(style);
    box->setMaxVisibleItems(design.visibleItems);
  }
  // activated is raised by the user's choice, not by setCurrentIndex, so SelectItem causes no
  // event. The controller receives the item's text, not its position.
  connect(box, &QComboBox::activated, this, [this, box](int index) {
    if (events_ && index >= 0) events_->CurrencyChosen(box->itemText(index).toStdString());
  });
  return box;
}

// Button ids count from 0 in item order. The design's selected value, SelectItem and RegionClicked
// all rely on an id being the item's position.
QWidget* WizardWindow::MakeRadioGroup(const ControlDesign& design) {
  auto* group = new QGroupBox(QString::fromUtf8(design.text), this);
  group->setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(group);
  layout->setContentsMargins(8, 2, 8, 2);
  layout->setSpacing(0);
  auto* buttons = new QButtonGroup(group);
  const QString name = QString::fromLatin1(design.name);
  buttons->setObjectName(name + QStringLiteral("Buttons"));
  int id = 0;
  for (const auto& item : design.items ? *design.items : std::vector<std::string>{}) {
    auto* radio = new QRadioButton(QString::fromStdString(item), group);
    // Each button is named after the group plus its id, so a group "X" holds "X0", "X1" and so on.
    // Such a name may equal that of another control, one reason to compare the widget as well as
    // its name in eventFilter.
    radio->setObjectName(name + QString::number(id));
    layout->addWidget(radio);
    buttons->addButton(radio, id++);
  }
  // A selected value that matches no id gives no button here, and the group starts with nothing
  // chosen.
  if (QAbstractButton* chosen = buttons->button(design.selected)) chosen->setChecked(true);
  connect(buttons, &QButtonGroup::idClicked, this, [this](int index) {
    if (events_) events_->RegionClicked(index);
  });
  return group;
}

QWidget* WizardWindow::MakeCheckBox(const ControlDesign& design) {
  auto* box = new QCheckBox(QString::fromUtf8(design.text), this);
  box->setChecked(design.checked);
  const std::string name = design.name;
  // clicked comes from the user or from click(), not from setChecked, so SetChecked is not
  // reported back.
  connect(box, &QCheckBox::clicked, this, [this, name](bool checked) {
    if (events_) events_->CheckToggled(name, checked);
  });
  return box;
}

QWidget* WizardWindow::MakeButton(const ControlDesign& design) {
  auto* button = new QPushButton(QString::fromUtf8(design.text), this);
  button->setFont(DesignFont(design));
  // An empty picture name means a button without an icon; the pointer itself is read unchecked and
  // must not be null.
  if (*design.picture) button->setIcon(QIcon(Picture(design.picture)));
  const std::string name = design.name;
  connect(button, &QPushButton::clicked, this, [this, name] {
    if (events_) events_->Clicked(name);
  });
  return button;
}

// A picture is a QLabel as well, so calling SetText on one would replace its pixmap with text.
QWidget* WizardWindow::MakePicture(const ControlDesign& design) {
  auto* picture = new QLabel(this);
  picture->setPixmap(Picture(design.picture));
  if (design.clickable) picture->setCursor(Qt::PointingHandCursor);
  return picture;
}

QWidget* WizardWindow::MakeListView(const ControlDesign& design) {
  std::vector<std::pair<QString, int>> columns;
  for (const auto& column : design.columns)
    columns.emplace_back(QString::fromUtf8(column.title), column.width);
  return MakeList(design.name, columns);
}

QWidget* WizardWindow::MakeWidget(const ControlDesign& design) {
  switch (design.kind) {
    case ControlKind::Label:
    case ControlKind::LinkLabel:
      return MakeLabel(design);
    case ControlKind::Edit:
      return MakeEdit(design);
    case ControlKind::ComboBox:
      return MakeComboBox(design);
    case ControlKind::RadioGroup:
      return MakeRadioGroup(design);
    case ControlKind::CheckBox:
      return MakeCheckBox(design);
    case ControlKind::Button:
      return MakeButton(design);
    case ControlKind::Picture:
      return MakePicture(design);
    case ControlKind::ListView:
      return MakeListView(design);
    case ControlKind::ProgressBar: {
      auto* bar = new QProgressBar(this);
      bar->setTextVisible(false);
      // The range is a percentage until SetProgressMax gives it another maximum.
      bar->setRange(0, 100);
      bar->setValue(0);
      return bar;
    }
    case ControlKind::Memo: {
      auto* memo = new QPlainTextEdit(this);
      memo->setReadOnly(true);
      memo->setPlainText(QString::fromUtf8(design.text));
      return memo;
    }
  }
  // Reached only by a kind the switch does not handle. MakeControl uses the result without a
  // check, so a new kind needs its own case above.
  return nullptr;
}

// Creates the widget, then applies what all kinds share. The order matters: the font comes before
// the size, because a natural size is measured with it, and the geometry is set before the control
// becomes visible.
QWidget* WizardWindow::MakeControl(const ControlDesign& design) {
  QWidget* widget = MakeWidget(design);
  const QFont font = DesignFont(design);
  widget->setObjectName(QString::fromLatin1(design.name));
  if (design.tooltip && *design.tooltip) widget->setToolTip(QString::fromUtf8(design.tooltip));
  // Labels are left out because MakeLabel has already given them Tahoma, which this would
  // overwrite.
  if (widget->font() != font && design.kind != ControlKind::Label && design.kind != ControlKind::LinkLabel)
    widget->setFont(font);
  // Runs after the design font is set, as a later setFont would undo the fitted size. The cast is
  // unchecked, so only a list view may carry statuses in its design.
  if (design.statusColumn >= 0 && design.statuses) FitStatuses(static_cast<QTreeWidget*>(widget), design);
  if (design.width > 0 && design.height > 0) {
    widget->setGeometry(design.left, design.top, design.width, design.height);
  } else {
    // A width or height of zero or less means the natural one. With width 0 and height 20, the
    // control becomes as wide as its content needs and exactly 20 high.
    widget->adjustSize();
    widget->setGeometry(design.left, design.top, design.width > 0 ? design.width : widget->width(),
                        design.height > 0 ? design.height : widget->height());
  }
  widget->setEnabled(design.enabled);
  widget->setVisible(design.visible);
  return widget;
}

QTreeWidget* WizardWindow::MakeList(const char* name, const std::vector<std::pair<QString, int>>& columns) {
  auto* list = new QTreeWidget(this);
  list->setObjectName(QString::fromLatin1(name));
  list->setRootIsDecorated(false);
  list->setItemsExpandable(false);
  list->setUniformRowHeights(true);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setIconSize(QSize(16, 16));
  list->setColumnCount(static_cast<int>(columns.size()));
  QStringList titles;
  for (const auto& column : columns) titles << column.first;
  list->setHeaderLabels(titles);
  // Stretching is off so that the last column keeps its design width and does not grow to fill the
  // list.
  list->header()->setStretchLastSection(false);
  list->header()->setMinimumSectionSize(16);
  list->header()->setSectionsMovable(false);
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) list->setColumnWidth(i, columns[i].second);
  const std::string listName = name;
  // The controller knows rows by position, so the item is turned into its index at the moment of
  // the click. Clicks on the empty area below the rows raise no itemClicked.
  connect(list, &QTreeWidget::itemClicked, this, [this, list, listName](QTreeWidgetItem* item, int) {
    if (events_) events_->ListClicked(listName, list->indexOfTopLevelItem(item));
  });
  return list;
}

// Every status shows whole in its column; a smaller font only when the
// design's does not fit.
void WizardWindow::FitStatuses(QTreeWidget* list, const ControlDesign& design) {
  // Item text is drawn inside a margin of the style's focus frame plus one pixel on each side.
  // With a metric of 2 and a column of 80, the margin is 3 and the text has 80 - 6 = 74 pixels.
  // The column widths must already be set.
  const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
  const int room = list->columnWidth(design.statusColumn) - 2 * margin;
  for (const auto& status : *design.statuses) FitFontToWidth(list, QString::fromStdString(status), room);
}

QWidget* WizardWindow::Control(std::string_view name) const {
  auto it = controls_.find(name);
  return it == controls_.end() ? nullptr : it->second;
}

QTreeWidget* WizardWindow::List(std::string_view name) const {
  return qobject_cast<QTreeWidget*>(Control(name));
}

// Without a mapper, PickFolder returns nothing whatever folder is chosen, so this has to be called
// before the picker can be of use.
void WizardWindow::SetHostPathMapper(
    std::function<std::optional<std::string>(const std::filesystem::path&)> mapper,
    std::filesystem::path startFolder) {
  hostToWindows_ = std::move(mapper);
  pickerStart_ = std::move(startFolder);
}

void WizardWindow::ShowCentred() {
  // Shown first, because only then does showEvent fit the size to the real frame; the centring
  // below needs that final outer size. The available area leaves out desktop panels.
  show();
  if (QScreen* screen = this->screen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

// A timer that was never started has no entry and counts as inactive.
bool WizardWindow::TimerActive(std::string_view timer) const {
  auto it = timers_.find(timer);
  return it != timers_.end() && it->second->isActive();
}

// ---- WizardView: controls ---------------------------------------------------------

void WizardWindow::SetVisible(std::string_view control, bool visible) {
  if (QWidget* w = Control(control)) w->setVisible(visible);
}

void WizardWindow::SetEnabled(std::string_view control, bool enabled) {
  if (QWidget* w = Control(control)) w->setEnabled(enabled);
}

// A negative width or height keeps the current one: (10, 20, -1, 30) moves the control and changes
// only its height. Zero is taken literally here, unlike in the design table.
void WizardWindow::PlaceAt(std::string_view control, int left, int top, int width, int height) {
  if (QWidget* w = Control(control))
    w->setGeometry(left, top, width < 0 ? w->width() : width, height < 0 ? w->height() : height);
}

// Picks the setter by the widget's class. An unknown name gives a null widget, for which every
// cast fails; lists and combo boxes match no branch and stay as they are.
void WizardWindow::SetText(std::string_view control, std::string_view text) {
  QWidget* w = Control(control);
  const QString value = Q(text);
  if (auto* label = qobject_cast<QLabel*>(w)) {
    // A label with design width 0 has no fixed size, so it is resized to its new text; otherwise a
    // longer text would be cut at the old width. Other labels keep their box.
    const bool natural = FindControlDesign(control) && FindControlDesign(control)->width == 0;
    label->setText(value);
    if (natural) label->resize(label->sizeHint());
  } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    edit->setText(value);
  } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    button->setText(value);
  } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
    group->setTitle(value);
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
    memo->setPlainText(value);
  }
}

void WizardWindow::SetTextColour(std::string_view control, Colour colour) {
  QWidget* w = Control(control);
  if (!w) return;
  const bool label = qobject_cast<QLabel*>(w) != nullptr;
  // The platform colour is read from the application's palette, because the widget's own may
  // already hold a colour set earlier. Labels draw with WindowText, while edits and similar
  // controls use Text.
  const QColor platform = QApplication::palette().color(label ? QPalette::WindowText : QPalette::Text);
  SetPaletteColour(w, label ? QPalette::WindowText : QPalette::Text, TextColourOf(control, colour, platform));
}

void WizardWindow::SetBackground(std::string_view control, Colour colour) {
  if (QWidget* w = Control(control))
    SetPaletteColour(w, QPalette::Base, ColourOf(colour, QApplication::palette().color(QPalette::Base)));
}

void WizardWindow::SetChecked(std::string_view control, bool checked) {
  if (auto* box = qobject_cast<QAbstractButton*>(Control(control))) {
    // Keeps the box from raising any signal while the controller itself changes it.
    const QSignalBlocker block(box);
    box->setChecked(checked);
  }
}

// Index -1 clears a combo box. In a radio group, an index without a button leaves the present
// choice alone.
void WizardWindow::SelectItem(std::string_view control, int index) {
  QWidget* w = Control(control);
  if (auto* box = qobject_cast<QComboBox*>(w)) {
    const QSignalBlocker block(box);
    box->setCurrentIndex(index);
  } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
    auto* buttons = group->findChild<QButtonGroup*>();
    if (QAbstractButton* b = buttons ? buttons->button(index) : nullptr) {
      const QSignalBlocker block(buttons);
      b->setChecked(true);
    }
  }
}

void WizardWindow::SelectAllText(std::string_view control) {
  if (auto* edit = qobject_cast<QLineEdit*>(Control(control))) {
    edit->setFocus();
    edit->selectAll();
  }
}

void WizardWindow::SetProgressMax(std::int64_t maximum) {
  // Qt's bar counts in int, so larger totals are cut: 3,000,000,000 becomes 2,147,483,647. A
  // maximum of 0 equals the minimum and turns the bar into a busy indicator.
  if (auto* bar = findChild<QProgressBar*>())
    bar->setMaximum(static_cast<int>(std::clamp<std::int64_t>(maximum, 0, INT32_MAX)));
}

void WizardWindow::SetProgress(std::int64_t position) {
  if (auto* bar = findChild<QProgressBar*>())
    bar->setValue(static_cast<int>(std::clamp<std::int64_t>(position, bar->minimum(), bar->maximum())));
}

// repaint() draws at once, while update() would wait for the event loop, which a busy UI thread
// may not reach for a while.
void WizardWindow::Repaint() { repaint(); }

// ---- WizardView: lists ------------------------------------------------------------

// Decoding a row picture costs more than the rest of a row; each is decoded once.
const QIcon& WizardWindow::Icon(int picture) {
  auto it = icons_.find(picture);
  if (it == icons_.end()) it = icons_.emplace(picture, RowIcon(picture)).first;
  return it->second;
}

// Column 0 shows just the icon; the caption is stored under its own role. With 3 columns, shown is
// 2: subItems[0] and [1] fill columns 1 and 2, and subItems[2] is kept unseen on column 1. Missing
// values blank their column, so a reused row does not keep old text.
void WizardWindow::FillItem(QTreeWidgetItem* item, int columns, const ListRow& row) {
  item->setIcon(0, Icon(row.picture));
  item->setData(0, kPictureRole, row.picture);
  item->setData(0, kCaptionRole, Q(row.caption));
  // The group list shows G3; the download list the shown name and the status.
  const int shown = columns - 1;
  for (int i = 0; i < shown; ++i)
    item->setText(i + 1, i < static_cast<int>(row.subItems.size()) ? Q(row.subItems[i]) : QString());
  if (row.subItems.size() > static_cast<std::size_t>(shown))
    item->setData(1, kCaptionRole, Q(row.subItems[shown]));  // hidden G6
}

// The rows are filled before they join the list, which then lays them out once.
void WizardWindow::ListReset(std::string_view name, const std::vector<ListRow>& rows) {
  QTreeWidget* list = List(name);
  if (!list) return;
  list->setUpdatesEnabled(false);
  // Deletes the old items, so no pointer to a row may be kept across a reset. The selection goes
  // with them.
  list->clear();
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(rows.size()));
  for (const auto& row : rows) {
    items.push_back(new QTreeWidgetItem());
    FillItem(items.back(), list->columnCount(), row);
  }
  list->addTopLevelItems(items);
  list->setUpdatesEnabled(true);
}

void WizardWindow::ListRowChanged(std::string_view name, int index, const ListRow& row) {
  QTreeWidget* list = List(name);
  if (!list || index < 0) return;
  while (list->topLevelItemCount() <= index) list->addTopLevelItem(new QTreeWidgetItem());
  // An index past the end has first grown the list with blank rows: with 3 rows and index 5, rows
  // 3, 4 and 5 are added and only row 5 is filled.
  FillItem(list->topLevelItem(index), list->columnCount(), row);
}

void WizardWindow::ListScrollTo(std::string_view name, int index) {
  QTreeWidget* list = List(name);
  if (!list) return;
  if (QTreeWidgetItem* item = list->topLevelItem(index))
    list->scrollToItem(item, QAbstractItemView::PositionAtTop);
}

void WizardWindow::LogLineAdded(std::string_view line) {
  if (auto* memo = findChild<QPlainTextEdit*>()) memo->appendPlainText(Q(line));
}

// ---- WizardView: dialogs ----------------------------------------------------------

// An answer given once the window stands open and painted: the board's hook
// sees it first, and the answer is given unless the hook closed it already.
void WizardWindow::AnswerWhenShown(QDialog* dialog, std::string_view id, std::function<void()> answer) {
  // Must be called before the dialog's exec(), whose event loop fires this timer. The dialog is
  // the timer's context, so nothing runs once it is destroyed, and the id is copied because the
  // view may not live that long.
  QTimer::singleShot(0, dialog, [this, dialog, id = std::string(id), answer = std::move(answer)] {
    QDeadlineTimer limit(kShownLimitMs);
    // Keeps events moving until the window is exposed. After 5000 ms it goes on regardless, so a
    // platform that never exposes the window cannot hold up the answer.
    while (!(dialog->windowHandle() && dialog->windowHandle()->isExposed()) && !limit.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    dialog->repaint();
    if (Answers()) Answers()->Shown(id);
    if (dialog->isVisible()) answer();
  });
}

// Without an answer the user decides. An answer not marked afterShown is returned with no window
// at all; one that is marked presses the real buttons, so the result still comes from Run().
bool WizardWindow::ShowLicence() {
  const auto answer = Consult(dialog::kLicence);
  if (answer && !answer->afterShown) return answer->yes;
  if (answer) {
    AnswerWhenShown(licence_, dialog::kLicence, [this, yes = answer->yes] {
      if (yes) {
        // "Yes" has to be chosen before Next is pressed, since Run() reports true only for the two
        // together.
        licence_->Accept()->click();
        licence_->NextButton()->click();
      } else {
        licence_->CancelButton()->click();
      }
    });
  }
  return licence_->Run();
}

void WizardWindow::ShowPrivacyPolicy() {
  const auto answer = Consult(dialog::kPrivacyPolicy);
  if (answer && !answer->afterShown) return;
  if (answer) AnswerWhenShown(privacy_, dialog::kPrivacyPolicy, [this] { privacy_->CloseButton()->click(); });
  privacy_->Run();
}

void WizardWindow::ShowUpdateNotice() {
  const auto answer = Consult(dialog::kUpdateNotice);
  if (answer && !answer->afterShown) return;
  if (answer) AnswerWhenShown(update_, dialog::kUpdateNotice, [this] { update_->CloseButton()->click(); });
  update_->Run();
}

// The pickers are the platform's: an answer always stands in for them.
std::optional<std::string> WizardWindow::PickFolder(std::string_view title) {
  if (const auto answer = Consult(dialog::kFolderPicker)) return answer->path;
  std::optional<std::filesystem::path> host;
  if (folderDialog_) {
    host = folderDialog_(title);
  } else {
    const QString chosen = QFileDialog::getExistingDirectory(
        this, Q(title), QString::fromStdString(pickerStart_.string()), QFileDialog::ShowDirsOnly);
    if (!chosen.isEmpty()) host = std::filesystem::path(chosen.toStdString());
  }
  // Only folders of the machine can hold the installation.
  if (!host || !hostToWindows_) return std::nullopt;
  // The mapper may refuse a folder too, so an empty result means cancelled, no mapper set, or a
  // folder it cannot translate.
  return hostToWindows_(*host);
}

std::optional<std::string> WizardWindow::AskSaveFile(std::string_view proposedName,
                                                     std::string_view extension, std::string_view filter) {
  // A prepared answer comes first, then the replacement dialog if one is set, and Qt's own dialog
  // last.
  if (const auto answer = Consult(dialog::kSaveFile)) return answer->path;
  if (saveDialog_) return saveDialog_(proposedName, extension, filter);
  QFileDialog dialog(this);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // Added by Qt when the typed name has no suffix.
  dialog.setDefaultSuffix(Q(extension));
  dialog.setNameFilter(QtNameFilter(filter));
  dialog.selectFile(Q(proposedName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

void WizardWindow::ShowMessage(std::string_view id, std::string_view text, MessageKind kind) {
  // The id is recorded before the answer is consulted, so messages that never open a window are
  // listed too.
  messages_.emplace_back(id);
  const auto answer = Consult(id);
  if (answer && !answer->afterShown) return;
  QMessageBox::Icon icon = QMessageBox::Information;
  QString caption = QStringLiteral("Information");
  if (kind == MessageKind::Error) {
    icon = QMessageBox::Critical;
    caption = QStringLiteral("Error");
  } else if (kind == MessageKind::Warning) {
    icon = QMessageBox::Warning;
    caption = QStringLiteral("Warning");
  }
  QMessageBox box(icon, caption, Q(text), QMessageBox::Ok, isVisible() ? this : nullptr);
  box.setObjectName(Q(id));
  // The box can be captured by reference because exec() below keeps this frame alive until it
  // closes. Its only button is OK, at position 0.
  if (answer) AnswerWhenShown(&box, id, [&box] { box.buttons().value(0)->click(); });
  box.exec();
}

bool WizardWindow::AskYesNo(std::string_view id, std::string_view caption, std::string_view text) {
  messages_.emplace_back(id);
  const auto answer = Consult(id);
  if (answer && !answer->afterShown) return answer->yes;
  // The one confirmation of the installer (the uninstall question) carries the error icon.
  QMessageBox box(QMessageBox::Critical, Q(caption), Q(text), QMessageBox::NoButton,
                  isVisible() ? this : nullptr);
  box.setObjectName(Q(id));
  QPushButton* yes = box.addButton(QStringLiteral("Yes"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("No"), QMessageBox::NoRole);
  if (answer) AnswerWhenShown(&box, id, [yes, no, choice = answer->yes] { (choice ? yes : no)->click(); });
  box.exec();
  // Only a click on "Yes" confirms; closing the box by other means counts as a refusal.
  return box.clickedButton() == yes;
}

// ---- WizardView: window and loop --------------------------------------------------

void WizardWindow::StartTimer(std::string_view name, int intervalMs) {
  // A timer is created at its first start and reused afterwards. Starting one that is already
  // running begins its interval again.
  auto it = timers_.find(name);
  if (it == timers_.end()) {
    auto* timer = new QTimer(this);
    timer->setObjectName(Q(name));
    const std::string key(name);
    connect(timer, &QTimer::timeout, this, [this, key] {
      // Checks closing_ as well, so a timeout during closing does not reach the controller before
      // the timers are stopped.
      if (events_ && !closing_) events_->Timer(key);
    });
    it = timers_.emplace(key, timer).first;
  }
  it->second->start(intervalMs);
}

void WizardWindow::StopTimer(std::string_view name) {
  auto it = timers_.find(name);
  if (it != timers_.end()) it->second->stop();
}

// A tool window has no taskbar button of its own; remember that it was asked.
void WizardWindow::HideTaskbarButton() { taskbarHidden_ = true; }

bool WizardWindow::ProcessPendingEvents() {
  // Events are handled only on the window's own thread. A call from another thread just learns
  // whether to go on: false means the window or the program is closing.
  if (QThread::currentThread() == thread()) QCoreApplication::processEvents(QEventLoop::AllEvents);
  return !closing_ && !ProgramClosing();
}

void WizardWindow::RunInUiThread(const std::function<void()>& work) { relay_.Run(work); }

void WizardWindow::BeginClosing() {
  // The flag is set before anything else, because the controller's Closing() may close the window
  // again. A second call returns here, so Closing() and the Closed signal each happen once.
  if (closing_) return;
  closing_ = true;
  relay_.WindowGone();
  // The controller decides what closing means; the window only stops asking it.
  if (events_) events_->Closing();
  for (auto& [name, timer] : timers_) timer->stop();
  for (QDialog* dialog :
       {static_cast<QDialog*>(licence_), static_cast<QDialog*>(privacy_), static_cast<QDialog*>(update_)}) {
    // Rejecting an open dialog ends its exec() loop, so a call still waiting in ShowLicence or its
    // siblings can return.
    if (dialog && dialog->isVisible()) dialog->reject();
  }
  emit Closed();
}

void WizardWindow::Close() {
  // Runs first, so the controller is told before the window disappears; the closeEvent that
  // close() raises then finds closing_ set and changes nothing.
  BeginClosing();
  close();
}

// ---- events -------------------------------------------------------------------------

void WizardWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintGradient(painter, width(), height());
}

void WizardWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The bands are computed from the full height, so a new size changes them all and the whole
  // window must be redrawn.
  update();
}

// The outer size is 611 x 325: once the platform reports its frame, the
// client area takes what the frame leaves, never more than inside the usual
// tool-window frame.
void WizardWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The native window exists and is not mapped yet: the frame hints go first.
  OfferMoveOnly(this);
  // The hints above are renewed at each showing, but the size is fitted only once, as width() and
  // height() would already be the fitted ones later.
  if (frameFitted_) return;
  frameFitted_ = true;
  // A frame thinner than a tool window's (offscreen has a 2-pixel one and no
  // caption) must not uncover the controls waiting below the client area.
  const QSize frame = frameGeometry().size() - geometry().size();
  if (frame.width() > 0 || frame.height() > 0) {
    // A 6 x 28 frame gives 605 x 297, no change. A 10 x 35 frame shrinks the client area to 601 x
    // 290. A 2 x 2 frame would allow 609 x 323, but the current 605 x 297 is the smaller and
    // stays.
    setFixedSize(std::min(kWindowWidth - frame.width(), width()),
                 std::min(kWindowHeight - frame.height(), height()));
  }
}

void WizardWindow::closeEvent(QCloseEvent* event) {
  BeginClosing();
  // Closing cannot be refused from here; BeginClosing has already stopped the timers and dialogs.
  event->accept();
}

void WizardWindow::HandleKeyDown(QKeyEvent* event) {
  const int key = VirtualKey(event->key());
  if (events_ && key != 0)
    events_->KeyDown(key, event->modifiers() & Qt::ControlModifier, event->modifiers() & Qt::AltModifier);
}

// Sees events of the window and its controls before they do. Returning true swallows the event,
// false lets the widget handle it. Key presses go first to KeyDown for every widget, then to
// KeyPress for filtered edits only.
bool WizardWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyRelease) {
    lastKey_ = nullptr;  // the next press is a new one, even at the same address
    return false;
  }
  if (event->type() == QEvent::MouseButtonRelease) {
    const std::string name = watched->objectName().toStdString();
    auto* mouse = static_cast<QMouseEvent*>(event);
    // The name must belong to this very widget, so an inner widget that shares a control's name
    // does not count as a click on it.
    if (events_ && mouse->button() == Qt::LeftButton && IsClickable(name) && Control(name) == watched) {
      events_->Clicked(name);
      return true;
    }
    return false;
  }
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  // An ignored key travels on to the parents as the same event; report it once.
  auto* receiver = static_cast<QWidget*>(watched);
  // A press counts as travelling only if it is the same event object and now stands at an ancestor
  // of the widget that had it last. The same widget receiving it again is a new press, such as a
  // repeat that reuses the address.
  const bool travelling = event == lastKey_ && lastKeyReceiver_ && receiver != lastKeyReceiver_ &&
                          receiver->isAncestorOf(lastKeyReceiver_);
  if (!travelling) {
    lastKey_ = event;
    lastKeyReceiver_ = receiver;
    HandleKeyDown(key);
  }
  const std::string name = watched->objectName().toStdString();
  if (!events_ || !IsFilteredEdit(name) || Control(name) != watched) return false;
  char16_t character = 0;
  if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
    character = 13;
  else if (key->key() == Qt::Key_Backspace)
    character = 8;
  else if (!key->text().isEmpty())
    character = key->text().at(0).unicode();
  else
    return false;  // cursor and function keys are not characters
  // True from the controller lets the edit take the character. False drops it, and a dropped Enter
  // moves the focus as well.
  if (events_->KeyPress(name, character)) return false;
  if (character == 13) {
    // Enter moves on to the next control in tab order.
    auto* from = static_cast<QWidget*>(watched);
    // The focus chain is a ring, so the search ends when it returns to the starting edit; if no
    // other control can take the focus, it stays where it is.
    for (QWidget* next = from->nextInFocusChain(); next && next != from; next = next->nextInFocusChain()) {
      if ((next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(this) && next->isEnabled() &&
          next != this) {
        next->setFocus(Qt::TabFocusReason);
        break;
      }
    }
  }
  return true;
}

}  // namespace vq::gui
