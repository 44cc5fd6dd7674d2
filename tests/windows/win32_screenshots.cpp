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
#include "tiny_service.h"
#include "wizard/win32/controller_link.h"
#include "wizard/win32/dialogs.h"
#include "wizard/win32/wizard_window.h"

namespace vq {
namespace {

std::wstring gFolder;
int gFailures = 0;

template <typename T>
struct Com {
  T* p = nullptr;
  ~Com() {
    if (p) p->Release();
  }
};

// The window as it is on the screen, frame included, as a PNG file.
void Photograph(HWND window, const char* name) {
  RedrawWindow(window, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  RECT r;
  GetWindowRect(window, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HDC source = GetWindowDC(window);
  HDC copy = CreateCompatibleDC(source);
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

// What to do once a modal window has painted: a timer comes after painting.
std::function<void()> gPending;
void CALLBACK RunPending(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  auto pending = std::move(gPending);
  gPending = nullptr;
  if (pending) pending();
}
void Later(std::function<void()> action) {
  gPending = std::move(action);
  SetTimer(nullptr, 0, 1, RunPending);
}

class Tour {
 public:
  Tour(Machine& machine, Settings settings, std::vector<std::string> args = {})
      : wizard_(machine, std::move(settings), window_, std::move(args)), link_(wizard_) {
    window_.SetEvents(&link_);
    window_.SetModalHook([this](std::string_view what, HWND modal) { Answer(std::string(what), modal); });
  }
  ~Tour() { window_.SetEvents(nullptr); }

  bool Start() {
    if (wizard_.FormCreate() != StartOutcome::Wizard) return false;
    window_.ShowCentred();
    Pump([] { return false; }, std::chrono::milliseconds(200));
    return true;
  }
  HWND W(const char* name) const { return window_.Control(name); }
  void Click(const char* name) { SendMessageW(W(name), BM_CLICK, 0, 0); }
  void Type(const char* name, const char* text) {
    SendMessageW(W(name), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(win32::Wide(text).c_str()));
  }
  void Pump(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      window_.ProcessPendingEvents();
    }
  }
  void Shoot(const char* name) { Photograph(window_.Handle(), name); }

  bool acceptLicence = true;

 private:
  void Answer(const std::string& what, HWND modal) {
    if (what == "licence") {
      Later([this, modal] {
        if (acceptLicence) {
          Photograph(modal, "licence");
          PostMessageW(window_.Licence().Control("Accept"), BM_CLICK, 0, 0);
          PostMessageW(window_.Licence().Control("Button1"), BM_CLICK, 0, 0);
        } else {
          PostMessageW(window_.Licence().Control("Button2"), BM_CLICK, 0, 0);
        }
      });
    } else if (what == "privacy" || what == "update") {
      Later([this, what, modal] {
        Photograph(modal, what == "privacy" ? "privacy" : "update_notice");
        HWND close = what == "privacy" ? window_.Privacy().Control("Button1")
                                       : window_.UpdateNotice().Control("Button1");
        PostMessageW(close, BM_CLICK, 0, 0);
      });
    } else {
      const bool question = what.starts_with("question ");
      Later([modal, question] {
        Photograph(modal, question ? "question" : "message");
        PostMessageW(modal, TDM_CLICK_BUTTON, wingui::kFirstButtonId + (question ? 1 : 0), 0);
      });
    }
  }

  wingui::WizardWindow window_;
  Wizard wizard_;
  wingui::ControllerLink link_;
};

void WalkThePages(Machine& machine, const Settings& settings) {
  Tour tour(machine, settings);
  if (!tour.Start()) return;
  tour.Shoot("account");
  SendMessageW(tour.W(ctl::lblPP), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  SendMessageW(tour.W(ctl::lblPP), WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
  tour.Type(ctl::edtMail, "jan.kowalski@example.com");
  tour.Type(ctl::edtPassword, "jan.kowalski@example.com");
  tour.acceptLicence = false;
  tour.Click(ctl::InstallButon);  // the refusal's message
  tour.acceptLicence = true;
  tour.Click(ctl::cbAdv);
  tour.Click(ctl::InstallButon);
  tour.Shoot("folder");
  tour.Click(ctl::Dalej1);
  tour.Shoot("connection");
  tour.Click(ctl::Dalej2);
  tour.Shoot("group");
  ListView_SetItemState(tour.W(ctl::ListaInwestycji), 0, LVIS_SELECTED | LVIS_FOCUSED,
                        LVIS_SELECTED | LVIS_FOCUSED);
  SendMessageW(tour.W(ctl::ListaInwestycji), WM_KEYDOWN, VK_SPACE, 1);
  tour.Click(ctl::Dalej3);
  tour.Shoot("download");
  tour.Pump([&] { return IsWindowVisible(tour.W(ctl::Dalej4)) != FALSE; }, std::chrono::seconds(120));
  tour.Shoot("finish");
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[VK_CONTROL] = keys[VK_MENU] = 0x80;
  SetKeyboardState(keys);
  PostMessageW(tour.W(ctl::Dalej4), WM_KEYDOWN, 'T', 1);
  tour.Pump([] { return false; }, std::chrono::milliseconds(100));
  keys[VK_CONTROL] = keys[VK_MENU] = 0;
  SetKeyboardState(keys);
  tour.Click(ctl::Button1);  // the update notice, then the log view
  tour.Shoot("log");
}

void AskToUninstall(Machine& machine, const Settings& settings) {
  Tour tour(machine, settings, {"UNINSTALL"});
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
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  vq::Settings settings = vq::Settings::FromEnvironment();
  const auto service = vq::test::StartTinyService(settings);
  vq::Win32Machine machine;
  vq::WalkThePages(machine, settings);
  vq::SetProgramClosing(false);
  vq::AskToUninstall(machine, settings);
  CoUninitialize();
  return vq::gFailures == 0 ? 0 : 1;
}
