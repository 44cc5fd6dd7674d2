// The account page's input check: the e-mail's shape, the retyped copy and,
// for a new account, the password's length.
#include "common/code_page.h"
#include "common/text.h"
#include "install/wizard.h"
#include "install/wizard_impl.h"
#include "platform/machine.h"

namespace vq {

namespace {

constexpr const char* kShapeMessage =
    "Please notice that valid email is required to perform complete installation.Please verify that you have "
    "entered your email correctly.";
// The doubled backslash leaves a literal backslash and n in the text, which goes through
// ExpandLineBreaks before it is shown.
constexpr const char* kShortMessage = "Password is too short.\\nPlease try again";
constexpr const char* kMismatchMessage =
    "The emails you entered do not match.\\nPlease verify and try again.";

}  // namespace

// Stops at the first failed check, so the user sees at most one message per call.
bool Wizard::SprawdzMail() {
  const std::string mail = ToAnsi(form_.account.email, impl_->machine.AnsiCodePage());
  auto shape = [&](bool select) {
    ShowMessage("email-invalid", ExpandLineBreaks(kShapeMessage), MessageKind::Error);
    if (select) impl_->board.SelectAllText(ctl::edtMail);
    return false;
  };
  const auto at = mail.find('@');
  // Position 0 for the "@" means nothing stands before it.
  if (mail.find('.') == std::string::npos || at == std::string::npos || at == 0) return shape(true);
  const std::string domain = mail.substr(at + 1);
  if (domain.find('.') == std::string::npos || domain.size() < 4 || domain.find('@') != std::string::npos) {
    return shape(true);
  }
  // Takes what follows the last dot: "firma.co.uk" gives "uk". An ending of 2 to 4 characters
  // passes, and a refusal here leaves the field's text unselected.
  const std::string top = domain.substr(domain.rfind('.') + 1);
  if (top.size() < 2 || top.size() > 4) return shape(false);
  if (form_.account.createAccount && CharCount(form_.account.emailRetyped) < 6) {
    ShowMessage("password-short", ExpandLineBreaks(kShortMessage), MessageKind::Error);
    return false;
  }
  // Compares the form's own strings, not the ANSI copy, and case counts.
  if (form_.account.emailRetyped != form_.account.email) {
    ShowMessage("email-mismatch", ExpandLineBreaks(kMismatchMessage), MessageKind::Error);
    return false;
  }
  return true;
}

}  // namespace vq
