// Photographs every page and dialog of the Win32 wizard from inside the
// process, by copying the windows' device contexts (BitBlt), into PNG files:
//   win32_screenshots OUTPUT_FOLDER
// The pages are reached as a user reaches them, against the stand-in service
// (tiny_service.h), in the Wine prefix the program runs in.
#include <windows.h>
// After windows.h.
#include <commctrl.h>
#include <objbase.h>
#include <wincodec.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/settings.h"
#include "install/controls.h"
#include "install/wizard.h"
#include "platform/win32/wide.h"
#include "platform/win32/win32_machine.h"
#include "shown_dialog.h"
#include "tiny_service.h"
#include "wizard/controller_events.h"
#include "wizard/win32/dialogs.h"
#include "wizard/win32/wizard_window.h"

namespace vq {
namespace {

// Taken from the command line as given. Photograph joins it to the file name with a backslash and
// does not create it, so the folder must already exist.
std::wstring gFolder;
// Counts pictures that could not be saved or were never taken; any count above zero makes the exit
// code 1.
int gFailures = 0;

// Owns one COM reference and releases it at the end of the scope. The creating call writes
// straight into `p`, so `p` must be null at that moment, and a copy would release the same
// reference twice.
template <typename T>
struct Com {
  T* p = nullptr;
  ~Com() {
    if (p) p->Release();
  }
};

// The window as it is on the screen, frame included, as a PNG file.
void Photograph(HWND window, const char* name) {
  // RDW_UPDATENOW has the frame and the children painted before the call returns, so the copy
  // below takes finished pixels.
  RedrawWindow(window, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  RECT r;
  GetWindowRect(window, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  BITMAPINFO info{};
  // The negative height puts the top row first in memory, the order WritePixels reads. At 32 bits
  // a pixel the rows need no padding: a window 500 wide has rows of 2000 bytes.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  // The window DC starts at the corner of the frame, so its origin and extent agree with
  // GetWindowRect; a client DC would leave the frame out.
  HDC source = GetWindowDC(window);
  HDC copy = CreateCompatibleDC(source);
  // `bits` points into memory that belongs to the bitmap, so the bitmap has to live until
  // WritePixels has read it.
  HBITMAP bitmap = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(copy, bitmap);
  BitBlt(copy, 0, 0, w, h, source, 0, 0, SRCCOPY);
  SelectObject(copy, old);
  ReleaseDC(window, source);
  DeleteDC(copy);
  const std::wstring path = gFolder + L"\\" + win32::Wide(name) + L".png";
  Com<IWICImagingFactory> factory;
  Com<IWICStream> stream;
  Com<IWICBitmapEncoder> encoder;
  Com<IWICBitmapFrameEncode> frame;
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
  // The chain stops at the first failure, so a pointer is used only after the call that fills it
  // succeeded. The frame is committed before the encoder, whose commit completes the file.
  const bool saved =
      SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IWICImagingFactory, reinterpret_cast<void**>(&factory.p))) &&
      SUCCEEDED(factory.p->CreateStream(&stream.p)) &&
      SUCCEEDED(stream.p->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) &&
      SUCCEEDED(factory.p->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder.p)) &&
      SUCCEEDED(encoder.p->Initialize(stream.p, WICBitmapEncoderNoCache)) &&
      SUCCEEDED(encoder.p->CreateNewFrame(&frame.p, nullptr)) && SUCCEEDED(frame.p->Initialize(nullptr)) &&
      SUCCEEDED(frame.p->SetSize(static_cast<UINT>(w), static_cast<UINT>(h))) &&
      SUCCEEDED(frame.p->SetPixelFormat(&format)) &&
      SUCCEEDED(frame.p->WritePixels(static_cast<UINT>(h), static_cast<UINT>(w) * 4,
                                     static_cast<UINT>(w * h * 4), static_cast<BYTE*>(bits))) &&
      SUCCEEDED(frame.p->Commit()) && SUCCEEDED(encoder.p->Commit());
  DeleteObject(bitmap);
  std::printf("%s %s.png (%d x %d)\n", saved ? "wrote" : "FAILED", name, w, h);
  gFailures += saved ? 0 : 1;
}

// The task dialog this thread shows now.
HWND OpenTaskDialog() { return test::ShownDialogOf(GetCurrentThreadId()); }

// One run of the wizard with its own window, on the calling thread. Clicks and typing are sent
// synchronously, and Pump runs the loop for what goes on afterwards.
class Tour {
 public:
  Tour(Machine& machine, Settings settings, std::vector<std::string> args = {})
      : wizard_(machine, std::move(settings), window_, std::move(args)), link_(wizard_) {
    window_.SetEvents(&link_);
    // Every modal window is photographed open, then answered: the licence
    // accepted, questions answered "No".
    window_.SetDialogAnswers(&answers_);
    answers_.Always(dialog::kLicence, DialogAnswer::WhenShown(true));
    answers_.Otherwise(DialogAnswer::WhenShown(false));
    answers_.onShown = [this](std::string_view id) { Photographed(id); };
  }
  // Members are destroyed in reverse order, `link_` before `window_`, so the window must forget
  // the link before either goes.
  ~Tour() { window_.SetEvents(nullptr); }

  // The file name of the next message or question.
  std::string messageName = "message";
  // The modal windows are photographed (the tours after the first only answer them).
  bool photographDialogs = true;
  // Public so that a tour can add an answer for one showing. It is declared before `window_`,
  // which holds its address, and so outlives it.
  DialogAnswers answers_;

  bool Start() {
    // With any other outcome there are no pages to visit, and the window stays unshown.
    if (wizard_.FormCreate() != StartOutcome::Wizard) return false;
    window_.ShowCentred();
    // The condition is never true, so the loop runs for the full 200 ms and the window can settle
    // and paint.
    Pump([] { return false; }, std::chrono::milliseconds(200));
    return true;
  }
  HWND W(const char* name) const { return window_.Control(name); }
  // SendMessage returns only when the click has been handled, with any modal window it opened, so
  // a Shoot right after it sees the result.
  void Click(const char* name) { SendMessageW(W(name), BM_CLICK, 0, 0); }
  void Type(const char* name, const char* text) {
    // The temporary wide string lives to the end of the full expression, past the return of
    // SendMessage.
    SendMessageW(W(name), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(win32::Wide(text).c_str()));
  }
  void Pump(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    // The caller is not told whether `done` or the limit ended the loop. The limit is checked
    // between rounds, so a long handler can overrun it.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) {
      // With no handles this waits for messages alone, at most 20 ms, so `done` is polled
      // regularly without a busy loop.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      window_.ProcessPendingEvents();
    }
  }
  void Shoot(const char* name) { Photograph(window_.Handle(), name); }
  // Runs `beat` from the window's loop, also while a request blocks it.
  void OnBeat(std::function<void()> beat) { window_.SetHeartbeat(std::move(beat), 20); }
  void ToGroupPage() {
    Type(ctl::edtMail, "jan.kowalski@example.com");
    Type(ctl::edtPassword, "jan.kowalski@example.com");
    Click(ctl::InstallButon);
  }

 private:
  // Runs while the modal window is open. The three named dialogs give their own handles; anything
  // else is taken to be the thread's task dialog and saved under `messageName`.
  void Photographed(std::string_view id) {
    if (!photographDialogs) return;
    if (id == dialog::kLicence)
      Photograph(window_.Licence().Handle(), "licence");
    else if (id == dialog::kPrivacyPolicy)
      Photograph(window_.Privacy().Handle(), "privacy");
    else if (id == dialog::kUpdateNotice)
      Photograph(window_.UpdateNotice().Handle(), "update_notice");
    else
      Photograph(OpenTaskDialog(), messageName.c_str());
  }

  // Declared before `wizard_` and `link_`, because the wizard is constructed with a reference to
  // it.
  wingui::WizardWindow window_;
  Wizard wizard_;
  gui::ControllerEvents link_;
};

void WalkThePages(Machine& machine, const Settings& settings) {
  Tour tour(machine, settings);
  if (!tour.Start()) return;
  tour.Shoot("account");
  SendMessageW(tour.W(ctl::lblPP), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  SendMessageW(tour.W(ctl::lblPP), WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
  tour.Type(ctl::edtMail, "jan.kowalski@example.com");
  tour.Type(ctl::edtPassword, "jan.kowalski@example.com");
  // Overrides the standing acceptance for one showing, so the first click below meets a refusal
  // and the second goes on.
  tour.answers_.Once(dialog::kLicence, DialogAnswer::No());
  tour.Click(ctl::InstallButon);  // the refusal's message
  tour.Click(ctl::cbAdv);
  tour.Click(ctl::InstallButon);
  tour.Shoot("folder");
  tour.Click(ctl::Dalej1);
  tour.Shoot("connection");
  tour.Click(ctl::Dalej2);
  tour.Shoot("group");
  // The space key acts on the focused row, so row 0 gets the focus first.
  ListView_SetItemState(tour.W(ctl::ListaInwestycji), 0, LVIS_SELECTED | LVIS_FOCUSED,
                        LVIS_SELECTED | LVIS_FOCUSED);
  SendMessageW(tour.W(ctl::ListaInwestycji), WM_KEYDOWN, VK_SPACE, 1);
  tour.Click(ctl::Dalej3);
  tour.Shoot("download");
  // The visibility of Dalej4 serves as the sign of the finish page.
  tour.Pump([&] { return IsWindowVisible(tour.W(ctl::Dalej4)) != FALSE; }, std::chrono::seconds(120));
  tour.Shoot("finish");
  BYTE keys[256];
  GetKeyboardState(keys);
  // 0x80 is the bit for a key held down. The posted T must be handled while Ctrl and Alt read as
  // down, hence the short pump before they are cleared.
  keys[VK_CONTROL] = keys[VK_MENU] = 0x80;
  SetKeyboardState(keys);
  PostMessageW(tour.W(ctl::Dalej4), WM_KEYDOWN, 'T', 1);
  tour.Pump([] { return false; }, std::chrono::milliseconds(100));
  keys[VK_CONTROL] = keys[VK_MENU] = 0;
  SetKeyboardState(keys);
  tour.Click(ctl::Button1);  // the update notice, then the log view
  tour.Shoot("log");
}

// The finish page of a registration the service refused.
void ShowTheFailurePage(Machine& machine, const Settings& settings, test::TinyService& service) {
  service.SetFaults("register refuse 1\n");
  Tour tour(machine, settings);
  tour.photographDialogs = false;
  if (!tour.Start()) return;
  tour.ToGroupPage();
  tour.Pump([&] { return IsWindowVisible(tour.W(ctl::Dalej4)) != FALSE; }, std::chrono::seconds(60));
  tour.Shoot("failure");
  service.SetFaults("");
}

// The working display (lblPobieram and Progress) while a program-file
// archive is slow to come, photographed from the window's loop once the
// request waits in the service.
void ShowTheWorkingDisplay(Machine& machine, const Settings& settings, test::TinyService& service) {
  service.SetFaults("file delay 1 2000\n");
  // Without the archives an earlier tour kept, the program files are fetched.
  if (machine.FolderExists("C:\\ProgramData\\vantiqo\\Pobrane\\"))
    machine.DeleteTree("C:\\ProgramData\\vantiqo\\Pobrane\\");
  Tour tour(machine, settings);
  tour.photographDialogs = false;
  if (!tour.Start()) return;
  tour.ToGroupPage();
  bool shot = false;
  tour.OnBeat([&] {
    if (shot || !IsWindowVisible(tour.W(ctl::Progress)) || !IsWindowVisible(tour.W(ctl::lblPobieram)) ||
        service.RequestsInFlight() == 0)
      return;
    // Set before the picture is taken, so a further beat cannot take a second one.
    shot = true;
    tour.Shoot("working");
  });
  tour.Click(ctl::Dalej3);
  tour.Pump([&] { return IsWindowVisible(tour.W(ctl::Dalej4)) != FALSE; }, std::chrono::seconds(120));
  // The beat refers to `shot`, which is destroyed before `tour`, so it must be removed here.
  tour.OnBeat(nullptr);
  if (!shot) {
    std::printf("FAILED working.png: the working display never stood\n");
    ++gFailures;
  }
  service.SetFaults("");
}

void AskToUninstall(Machine& machine, const Settings& settings) {
  Tour tour(machine, settings, {"UNINSTALL"});
  // Must be set before Start, during which the question appears and is answered "No".
  tour.messageName = "question";
  tour.Start();
}

}  // namespace
}  // namespace vq

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: win32_screenshots OUTPUT_FOLDER\n");
    return 2;
  }
  vq::gFolder = argv[1];
  // Photograph creates WIC objects through COM, so the apartment has to last until the final tour
  // is over.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  vq::Settings settings = vq::Settings::FromEnvironment();
  const auto service = vq::test::StartTinyService(settings);
  vq::Win32Machine machine;
  vq::WalkThePages(machine, settings);
  // The closing state belongs to the process, not to one wizard, so it is reset before the next
  // tour.
  vq::SetProgramClosing(false);
  vq::ShowTheFailurePage(machine, settings, *service);
  vq::SetProgramClosing(false);
  vq::ShowTheWorkingDisplay(machine, settings, *service);
  vq::SetProgramClosing(false);
  vq::AskToUninstall(machine, settings);
  CoUninitialize();
  return vq::gFailures == 0 ? 0 : 1;
}
