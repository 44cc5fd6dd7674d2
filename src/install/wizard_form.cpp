/*
 * Maps a control's name to the form field that mirrors it, with one function for texts and one for
 * ticks. The wizard calls them from its board hooks and when the view forwards the user's input,
 * so both paths end in the same field.
 */
#include "install/wizard_form.h"

#include "install/controls.h"

namespace vq {

// Going by the field it fills, edtPassword holds the retyped e-mail. The port stays raw text here;
// nothing is parsed or checked.
void SyncFormField(WizardForm& form, std::string_view control, const std::string& text) {
  if (control == ctl::edtMail)
    form.account.email = text;
  else if (control == ctl::edtPassword)
    form.account.emailRetyped = text;
  else if (control == ctl::edtTel)
    form.account.phone = text;
  else if (control == ctl::edtPass2)
    form.pass2 = text;
  else if (control == ctl::KatalogEXE)
    form.folders.installFolder = text;
  else if (control == ctl::edtProxy)
    form.proxy.host = text;
  else if (control == ctl::edtPort)
    form.proxy.portText = text;
  else if (control == ctl::cbCUR)
    form.account.currency = text;
}

void SyncFormCheck(WizardForm& form, std::string_view control, bool checked) {
  if (control == ctl::cbCreate)
    form.account.createAccount = checked;
  else if (control == ctl::cbAdv)
    form.advanced = checked;
  else if (control == ctl::cbpulpit)
    form.folders.desktop = checked;
  else if (control == ctl::cbstart)
    form.folders.startMenu = checked;
  else if (control == ctl::cbfast)
    form.folders.taskbar = checked;
  else if (control == ctl::cbProxy)
    form.proxy.useProxy = checked;
  else if (control == ctl::cbRun)
    form.runAfter = checked;
}

}  // namespace vq
