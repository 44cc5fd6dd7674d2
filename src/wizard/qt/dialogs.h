#pragma once
// The three small windows of the installer, created once at start and kept,
// so their state survives between showings: the licence agreement (TForm2),
// the privacy policy (TfrmOsobowe) and the update notice (TfrmUpdate).
#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTextBrowser;

namespace vq::gui {

class LicenceDialog : public QDialog {
  Q_OBJECT
 public:
  explicit LicenceDialog(QWidget* parent = nullptr);
  // Shows the agreement modally; true when it was left with "Yes" and "Next >>>".
  bool Run();

  QRadioButton* Accept() const { return accept_; }
  QRadioButton* Refuse() const { return refuse_; }
  QPushButton* NextButton() const { return next_; }
  QPushButton* CancelButton() const { return cancel_; }
  QTextBrowser* Text() const { return text_; }

 private:
  QTextBrowser* text_;
  QRadioButton* accept_;
  QRadioButton* refuse_;
  QPushButton* next_;
  QPushButton* cancel_;
  bool accepted_ = false;
};

class PrivacyDialog : public QDialog {
  Q_OBJECT
 public:
  explicit PrivacyDialog(QWidget* parent = nullptr);
  void Run() { exec(); }
  QGroupBox* Group() const { return group_; }
  QTextBrowser* Text() const { return text_; }
  QPushButton* CloseButton() const { return close_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QGroupBox* group_;
  QTextBrowser* text_;
  QPushButton* close_;
  QPushButton* cancel_;
};

class UpdateDialog : public QDialog {
  Q_OBJECT
 public:
  explicit UpdateDialog(QWidget* parent = nullptr);
  void Run() { exec(); }
  QPushButton* CloseButton() const { return close_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPushButton* close_;
};

}  // namespace vq::gui
