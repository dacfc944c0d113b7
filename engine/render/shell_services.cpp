/*
 * Supplies the behaviour used when no shell is registered and holds the pointer to the registered
 * one, which ShellServices reads anew on each call.
 */
#include "engine/render/shell_services.h"

#include <chrono>
#include <thread>

#include "platform/window/window.h"

namespace RZ {
namespace {
IShellServices* g_ShellServices = nullptr;
}  // namespace

void CNullShellServices::MinimizeWindow(HWND window) {
  if (window != nullptr) window->Minimize();
}

void CNullShellServices::SleepMs(int32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool CNullShellServices::IsWindowClosed(HWND window) { return window != nullptr && window->closed(); }

IShellServices& NullShellServices() {
  // Built on first use, so it is available whatever the order of static initialisation.
  static CNullShellServices services;
  return services;
}

void SetShellServices(IShellServices* services) { g_ShellServices = services; }
bool HasShellServices() { return g_ShellServices != nullptr; }
// Falling back here spares callers a null check.
IShellServices& ShellServices() { return g_ShellServices != nullptr ? *g_ShellServices : NullShellServices(); }

}  // namespace RZ
