#pragma once
// What the installation run reads from the window's controls, kept in step
// with the controls' texts and ticks by name.
#include <string>
#include <string_view>
#include <vector>

#include "common/wizard_values.h"
#include "install/wizard_view.h"

namespace vq {

struct WizardForm {
  AccountEntry account;            // edtMail, edtPassword, edtTel, cbCreate, cbCUR, rgRegion
  FolderChoice folders;            // KatalogEXE, cbpulpit, cbstart, cbfast
  ProxySettings proxy;             // cbProxy, edtProxy, edtPort
  bool advanced = false;           // cbAdv
  bool runAfter = true;            // cbRun
  std::string pass2;               // edtPass2 (hidden)
  std::vector<ListRow> groups;     // ListaInwestycji: caption Name, sub-items G3, G6
  std::vector<ListRow> downloads;  // Pobieram: caption, shown name, status
  int selectedGroupRow = -1;

  bool RepairMode = false;
  bool DataDownloadEnabled = true;
  bool FinishReached = false;
  bool EulaAccepted = false;
};

// Copy a control's new text or tick into the form; controls the form does not hold are ignored.
void SyncFormField(WizardForm& form, std::string_view control, const std::string& text);
void SyncFormCheck(WizardForm& form, std::string_view control, bool checked);

}  // namespace vq
