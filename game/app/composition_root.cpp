/*
 * Builds the program from the window upwards and takes it down again. Start makes the window,
 * hands it to input, registers the services and then starts the engine; m_Started becomes true
 * only once that has succeeded. Stop acts on that flag alone, and the destructor relies on Stop.
 */
#include "game/app/composition_root.h"

#include "capture/capture_renderer.h"
#include "capture/engine_capture_renderer.h"
#include "engine/foundation/input.h"
#include "engine/foundation/log.h"
#include "engine/foundation/system_checks.h"
#include "engine/render/device.h"
#include "engine/render/engine_start.h"
#include "engine/render/object_services.h"
#include "engine/render/shell_services.h"
#include "platform/window/window.h"

CCompositionRoot::~CCompositionRoot() { Stop(); }

bool CCompositionRoot::Start(const CStartOptions& options, RZ::IObjectServices& objects, RZ::IShellServices& shell) {
  if (m_Started) return true;

  qim::WindowOptions window;
  window.title = options.title;
  window.width = options.width;
  window.height = options.height;
  window.fullscreen = options.fullscreen;
  window.hidden = options.hiddenWindow;
  m_Window = qim::Window::Create(window);
  QIM_FAIL_IF(m_Window == nullptr, "app", false, "the game window cannot be made");

  SetInputWindow(m_Window);
  RZ::SetRenderMultithreaded(HasSecondHardwareThread());
  RZ::SetObjectServices(&objects);
  RZ::SetShellServices(&shell);

  if (!RZ::EngineStart(options.width, options.height, m_Window, options.fullscreen, options.want32)) {
    QIM_LOG("app", "the engine cannot start (no %dx%d device)", options.width, options.height);
    RZ::SetShellServices(nullptr);
    RZ::SetObjectServices(nullptr);
    // Input must let go of the window before the window is deleted, or it would keep a dangling
    // handle.
    SetInputWindow(nullptr);
    delete m_Window;
    m_Window = nullptr;
    return false;
  }

  RZ::SetCaptureRenderer(RZ::GetEngineCaptureRenderer());
  m_Started = true;
  return true;
}

void CCompositionRoot::Stop() {
  // A failed Start deletes its own window and leaves the flag false, so this test also covers the
  // destructor running after an explicit Stop.
  if (!m_Started) return;
  RZ::SetCaptureRenderer(nullptr);
  RZ::EngineStop();
  RZ::SetShellServices(nullptr);
  RZ::SetObjectServices(nullptr);
  RZ::SetRenderMultithreaded(false);
  SetInputWindow(nullptr);
  delete m_Window;
  m_Window = nullptr;
  m_Started = false;
}
