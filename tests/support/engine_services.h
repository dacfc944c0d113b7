// The upper floors' services for tests that start the engine without them: the null object and
// shell services registered for the scope (or the test's own), and the registrations taken back
// at its end. Header-only: the test programs that use it link the renderer.
#pragma once

#include "engine/render/object_services.h"
#include "engine/render/shell_services.h"

namespace qimtest {

class ScopedEngineServices {
 public:
  explicit ScopedEngineServices(RZ::IObjectServices& objects = RZ::NullObjectServices(),
                                RZ::IShellServices& shell = RZ::NullShellServices()) {
    RZ::SetObjectServices(&objects);
    RZ::SetShellServices(&shell);
  }
  ~ScopedEngineServices() {
    RZ::SetObjectServices(nullptr);
    RZ::SetShellServices(nullptr);
  }
  ScopedEngineServices(const ScopedEngineServices&) = delete;
  ScopedEngineServices& operator=(const ScopedEngineServices&) = delete;
};

}  // namespace qimtest
