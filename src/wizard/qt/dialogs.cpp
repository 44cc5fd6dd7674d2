/*
 * Builds three modal dialogs with widgets at fixed pixel positions; each widget has a parent, so
 * Qt deletes it along with its dialog. The licence dialog hands its answer back through Run and a
 * flag of its own, the privacy dialog lays itself out again on each resize, and the update notice
 * fits its lines around an icon on a painted gradient. Each constructor sets the design font
 * first, since widgets made later inherit it and texts are measured with it.
 */
#include "wizard/qt/dialogs.h"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QTextBrowser>

#include "wizard/qt/design_fonts.h"
#include "wizard/qt/gradient.h"
#include "wizard/qt/pictures.h"
#include "wizard/qt/resource_file.h"

namespace vq::gui {

namespace {
// A tool window with its own close box and nothing else in the frame.
constexpr Qt::WindowFlags kToolWithClose =
    Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// A group box's caption stands this far in from each side.
constexpr int kGroupCaptionMargin = 8;
// Both the icon's left edge and the limit for text lines beside it.
constexpr int kNewIconLeft = 544;

// The small windows use the design's default font, as the wizard does.
void UseDesignFont(QWidget* window) {
  // The files must be registered before a font is asked for by name, or the name may resolve to a
  // substitute.
  LoadDesignFonts();
  window->setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
}

QTextBrowser* MakeTextView(QWidget* parent, const QString& html) {
  auto* view = new QTextBrowser(parent);
  view->setObjectName(QStringLiteral("HTMLCredit1"));
  view->setReadOnly(true);
  // A click on a link neither loads another page into the view nor opens a browser.
  view->setOpenLinks(false);
  view->setHtml(html);
  return view;
}
}  // namespace

// ---- licence agreement ----------------------------------------------------------

LicenceDialog::LicenceDialog(QWidget* parent) : QDialog(parent, kToolWithClose) {
  setObjectName(QStringLiteral("TForm2"));
  setWindowTitle(QStringLiteral("EULA"));
  UseDesignFont(this);
  setModal(true);
  setFixedSize(648, 596);

  text_ = MakeTextView(this, LicenceHtml());
  text_->setGeometry(5, 14, 641, 508);

  auto* group = new QGroupBox(QStringLiteral("I understand and accept this Licence Agreement"), this);
  group->setObjectName(QStringLiteral("GroupBox1"));
  group->setGeometry(192, 528, 257, 57);
  // Leaves 257 - 16 = 241 pixels for the caption. The radio buttons are made afterwards inside the
  // group, so they inherit a lowered font.
  FitFontToWidth(group, group->title(), group->width() - 2 * kGroupCaptionMargin);
  accept_ = new QRadioButton(QStringLiteral("Yes"), group);
  accept_->setObjectName(QStringLiteral("Accept"));
  accept_->move(16, 17);
  refuse_ = new QRadioButton(QStringLiteral("No"), group);
  refuse_->setObjectName(QStringLiteral("RadioButton2"));
  refuse_->move(16, 32);
  // No is the preset, which agrees with Next starting disabled. Radio buttons with the same parent
  // exclude each other, so choosing one clears the other.
  refuse_->setChecked(true);

  next_ = new QPushButton(QStringLiteral("Next >>>"), this);
  next_->setObjectName(QStringLiteral("Button1"));
  next_->setGeometry(566, 560, 75, 25);
  next_->setEnabled(false);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("Button2"));
  cancel_->setGeometry(5, 560, 75, 25);

  // Going back to No also toggles this button, off, and disables Next again.
  connect(accept_, &QRadioButton::toggled, this, [this](bool on) { next_->setEnabled(on); });
  connect(next_, &QPushButton::clicked, this, [this] {
    if (!accept_->isChecked()) return;
    // Has to be set before accept() ends the exec() in Run, which then reads it. Cancel and the
    // close box leave it false.
    accepted_ = true;
    accept();
  });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

bool LicenceDialog::Run() {
  // Clears the answer of an earlier Run, so a dialog shown again and cancelled does not report the
  // old acceptance.
  accepted_ = false;
  exec();
  return accepted_;
}

// ---- privacy policy --------------------------------------------------------------

PrivacyDialog::PrivacyDialog(QWidget* parent) : QDialog(parent, kToolWithClose) {
  setObjectName(QStringLiteral("TfrmOsobowe"));
  setWindowTitle(QStringLiteral("Privacy policy"));
  UseDesignFont(this);
  setModal(true);
  // Qt holds back a hidden widget's resize event until it is shown, so resizeEvent finds the
  // widgets created below.
  resize(572, 572);
  setMinimumSize(300, 200);

  group_ = new QGroupBox(QStringLiteral("Privacy policy rules"), this);
  group_->setObjectName(QStringLiteral("GroupBox1"));
  group_->setGeometry(0, 0, 572, 537);
  text_ = MakeTextView(group_, PrivacyHtml());
  text_->setGeometry(8, 19, 553, 502);

  close_ = new QPushButton(QStringLiteral("Close"), this);
  close_->setObjectName(QStringLiteral("Button1"));
  close_->setGeometry(489, 543, 75, 25);
  cancel_ = new QPushButton(QStringLiteral("Anuluj"), this);
  cancel_->setObjectName(QStringLiteral("Button2"));
  cancel_->setGeometry(8, 543, 75, 25);
  // Never shown by this code, though it stays connected and resizeEvent still moves it.
  cancel_->hide();
  connect(close_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// The group box stays at the top, as wide as the window; the text keeps its place in it.
void PrivacyDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const int w = event->size().width();
  const int h = event->size().height();
  // At the initial 572 x 572 this repeats the constructor's layout: group height 537, text 553 x
  // 502, Close at 489, 543. The lower bounds of 100 and 50 keep sizes positive in a very small
  // window.
  group_->setGeometry(0, 0, w, std::max(100, h - 35));
  // Reads the group's new height, so the group must be resized first.
  text_->setGeometry(8, 19, std::max(50, w - 19), std::max(50, group_->height() - 35));
  close_->move(w - 83, h - 29);
  cancel_->move(8, h - 29);
}

// ---- update notice -----------------------------------------------------------------

UpdateDialog::UpdateDialog(QWidget* parent) : QDialog(parent, kToolWithClose) {
  setObjectName(QStringLiteral("TfrmUpdate"));
  setWindowTitle(QStringLiteral("Aktualizacja"));
  UseDesignFont(this);
  setModal(true);
  setFixedSize(676, 351);

  auto* banner = new QLabel(this);
  banner->setObjectName(QStringLiteral("Image4"));
  banner->setPixmap(BrandBanner());
  banner->setGeometry(8, 8, 506, 67);

  QFont text(QStringLiteral("Tahoma"));
  text.setPixelSize(21);
  QFont warning(QStringLiteral("Tahoma"));
  warning.setPixelSize(16);
  warning.setBold(true);
  struct Line {
    const char* name;
    const char* text;
    int left, top;
    bool bold;
  };
  static const Line lines[] = {
      {"Label1", "Aktualizacja programu Zelvaro PRO zakończona pomyślnie.", 11, 96, false},
      {"Label2", "Zmiany:", 11, 127, false},
      {"Label3", "Dodano opłaty administracyjne w portfelach", 27, 158, false},
      {"Label4", "Dodano opłaty za zarządzanie w portfelach", 27, 189, false},
      {"Label6", "Nowy, znacznie szybszy aktualizator danych", 27, 220, false},
      {"Label7", "UWAGA, program uruchamiamy nową ikoną, taką jak obrazku:", 27, 282, true},
  };
  // Made before the lines, because its geometry decides how much width each of them gets.
  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("Image1"));
  icon->setPixmap(NewProgramIcon());
  icon->setGeometry(kNewIconLeft, 185, 124, 116);

  for (const auto& line : lines) {
    // The texts hold Polish letters and are decoded as UTF-8; the object names are plain ASCII.
    auto* label = new QLabel(QString::fromUtf8(line.text), this);
    label->setObjectName(QString::fromLatin1(line.name));
    label->setFont(line.bold ? warning : text);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    // Gives the label the height of its text, which the overlap test below needs. The icon covers
    // rows 185 to 300, so the lines at 189, 220 and 282 are beside it, and the one at 158 only if
    // its label is at least 28 pixels high.
    label->adjustSize();
    label->move(line.left, line.top);
    // A line beside the icon ends before it, the others at the window's edge.
    const bool besideIcon = label->geometry().bottom() >= icon->geometry().top() &&
                            label->geometry().top() <= icon->geometry().bottom();
    // From left 27, a line beside the icon gets 544 - 27 = 517 pixels, another 676 - 27 = 649.
    FitFontToWidth(label, label->text(), (besideIcon ? kNewIconLeft : width()) - line.left);
    // Sized again, since the font may have been lowered.
    label->adjustSize();
  }

  close_ = new QPushButton(QStringLiteral("Zamknij"), this);
  close_->setObjectName(QStringLiteral("Button1"));
  close_->setGeometry(578, 318, 75, 25);
  connect(close_, &QPushButton::clicked, this, &QDialog::accept);
}

void UpdateDialog::paintEvent(QPaintEvent*) {
  // Qt paints child widgets after their parent, so the gradient lies behind the labels with their
  // transparent background.
  QPainter painter(this);
  PaintGradient(painter, width(), height());
}

}  // namespace vq::gui
