#include "capture/webcam_capture.h"

#include <vector>

#include "engine/foundation/registry_key.h"
#include "engine/foundation/text/text_table.h"
#include "engine/render/shell_services.h"
#include "platform/video/video_runtime.h"

namespace RZ {
namespace {

int32_t g_cameraError = kCameraErrorNone;
CaptureBackendFactory g_backendFactory = nullptr;
CWebcam* g_webcam = nullptr;

const CSmallWString kNoName;

std::unique_ptr<qim::video::ICaptureBackend> MakeBackend() {
  if (g_backendFactory) return g_backendFactory();
  return qim::video::CreateGstCaptureBackend();
}

// The name shown for a device that gives none.
CSmallWString UnknownDeviceName() { return GetText("UNKNOW_DEVICE_NAME"); }

}  // namespace

int32_t GetCameraError() { return g_cameraError; }
void SetCameraError(int32_t error) { g_cameraError = error; }
void SetCaptureBackendFactory(CaptureBackendFactory factory) { g_backendFactory = factory; }

// ---- the capture object --------------------------------------------------------------------

CWebcamCapture::CWebcamCapture(std::unique_ptr<qim::video::ICaptureBackend> backend) : m_backend(std::move(backend)) {}

CWebcamCapture::~CWebcamCapture() { Release(); }

bool CWebcamCapture::BuildCaptureGraph() {
  if (m_graphBuilt) return true;
  if (!m_backend) return false;
  m_renderer = std::make_unique<CFrameStore>();
  if (!m_backend->BuildGraph()) {
    m_renderer.reset();
    return false;
  }
  m_graphBuilt = true;
  return true;
}

CSmallWString CWebcamCapture::ReadStoredName() const {
  // Sized from the value itself: any length is read whole, an odd trailing byte is dropped and
  // an embedded zero ends the name.
  CRegistryKey key;
  const uint32_t size = key.GetValueSize(kCaptureDeviceNameValue);
  const uint32_t units = size / 2;
  if (units == 0) return CSmallWString();
  std::vector<uint8_t> bytes(size);
  key.ReadBinary(kCaptureDeviceNameValue, bytes.data(), size);
  std::vector<char16_t> text;
  text.reserve(units);
  for (uint32_t i = 0; i < units; ++i) {
    char16_t unit = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return CSmallWString(text.data(), static_cast<int>(text.size()));
}

void CWebcamCapture::ForgetStoredName() {
  static const uint8_t kBlank[2] = {' ', 0};  // u" " as UTF-16LE
  CRegistryKey key;
  key.WriteBinary(kCaptureDeviceNameValue, kBlank, sizeof kBlank);
}

bool CWebcamCapture::StartCapture() {
  m_matchedDevice = -1;
  // Nothing runs on a graph that was not built.
  if (!m_graphBuilt || !m_backend || !m_renderer) return false;

  std::vector<std::u16string> names;
  if (!m_backend->ListDevices(kMaxDevices, &names) || names.empty()) {
    qim::video::VideoTrace("no capture device");
    return false;
  }
  const CSmallWString stored = ReadStoredName();

  m_deviceCount = 0;
  for (const std::u16string& raw : names) {
    if (m_deviceCount >= kMaxDevices) break;
    CSmallWString& name = m_deviceNames[m_deviceCount];
    if (raw.empty()) {
      name = UnknownDeviceName();
    } else {
      name = CSmallWString(raw.data(), static_cast<int>(raw.size()));
    }
    // Code unit by code unit; a later device of the same name wins.
    if (!name.IsEmpty() && !stored.IsEmpty() && name == stored) m_matchedDevice = m_deviceCount;
    ++m_deviceCount;
  }

  if (m_matchedDevice == -1 && m_deviceCount > 1) {
    const int32_t choice = ShellServices().ChooseCaptureDevice(m_deviceCount, &m_deviceNames[0], &m_deviceNames[1],
                                                               m_deviceCount >= 3 ? &m_deviceNames[2] : nullptr);
    // Only an index of a listed device counts; anything else takes the first.
    m_matchedDevice = (choice >= 0 && choice < m_deviceCount) ? choice : -1;
  }
  m_chosenDevice = m_matchedDevice == -1 ? 0 : m_matchedDevice;

  if (!m_backend->SelectDevice(static_cast<size_t>(m_chosenDevice))) {
    ForgetStoredName();
    return false;
  }
  NegotiateCaptureFormat();

  // The frame store takes the negotiated size before the stream is connected.
  qim::video::CaptureFormat format;
  qim::video::IStreamConfig* config = m_backend->StreamConfig();
  if (!config || !config->GetFormat(&format) || !m_renderer->SetFormat(format.width, format.height)) {
    qim::video::VideoTrace("no usable capture size (%dx%d)", format.width, format.height);
    ForgetStoredName();
    return false;
  }

  if (!m_backend->Connect(m_renderer.get())) {
    // The stream cannot be connected: the view reports the camera as taken.
    m_cameraTaken = 1;
    ForgetStoredName();
    qim::video::VideoTrace("camera taken");
    return true;
  }
  switch (m_backend->Run()) {
    case qim::video::StartOutcome::kRunning:
      return true;
    case qim::video::StartOutcome::kTaken:
      m_cameraTaken = 1;
      ForgetStoredName();
      qim::video::VideoTrace("camera taken");
      return true;
    case qim::video::StartOutcome::kFailed:
      break;
  }
  ForgetStoredName();
  return false;
}

bool CWebcamCapture::TrySetFormat(const Size& size, qim::video::IStreamConfig& config) {
  if (!config.SetFormat(size.width, size.height, 30.0f)) return false;
  qim::video::CaptureFormat back;
  if (!config.GetFormat(&back)) return false;
  return back.width == size.width && back.height == size.height;
}

void CWebcamCapture::NegotiateFormat(qim::video::IStreamConfig& config) {
  qim::video::CaptureFormat current;
  if (!config.GetFormat(&current)) return;
  // A rate the device does not give (0) counts as fast enough: only the size decides.
  const bool fast = !(current.fps > 0.0f) || current.fps >= 22.0f;
  // A device that reports no size can take any size of the table, largest first.
  const bool unknown_size = current.width <= 0 || current.height <= 0;
  bool largest_first = true;
  if (!unknown_size) {
    const int64_t area = static_cast<int64_t>(current.width) * current.height;
    if (fast) {
      if (area <= 352 * 288) return;
    } else {
      largest_first = current.fps >= 16.0f;
    }
  }
  for (int i = 0; i < 4; ++i) {
    const Size& size = kSizes[largest_first ? 3 - i : i];
    const bool any = current.width <= 0 || current.height <= 0;
    const int64_t area = static_cast<int64_t>(current.width) * current.height;
    if (!any && static_cast<int64_t>(size.width) * size.height >= area) continue;
    const bool accepted = TrySetFormat(size, config);
    if (!config.GetFormat(&current)) return;
    if (accepted) return;
  }
}

void CWebcamCapture::NegotiateCaptureFormat() {
  qim::video::IStreamConfig* config = m_backend ? m_backend->StreamConfig() : nullptr;
  if (config) NegotiateFormat(*config);
}

void CWebcamCapture::Release() {
  // The stream stops (and its thread ends) before the frame store goes.
  if (m_backend) m_backend->Stop();
  m_backend.reset();
  m_renderer.reset();
  m_graphBuilt = false;
}

float CWebcamCapture::GetAverageFps() const { return m_renderer ? m_renderer->GetAverageFps() : 0.0f; }

int32_t CWebcamCapture::GetFpsSampleCount() const { return m_renderer ? m_renderer->GetFpsSampleCount() : 0; }

const CSmallWString& CWebcamCapture::GetDeviceName(int32_t index) const {
  if (index < 0 || index >= m_deviceCount) return kNoName;
  return m_deviceNames[index];
}

void CWebcamCapture::SetChosenDevice(int32_t index) {
  if (index >= 0 && index < m_deviceCount) m_chosenDevice = index;
}

// ---- the capture handle --------------------------------------------------------------------

CWebcam::~CWebcam() { Stop(); }

bool CWebcam::Create() {
  if (capture) return capture->IsGraphBuilt();
  capture = new CWebcamCapture(MakeBackend());
  const bool built = capture->BuildCaptureGraph();
  renderer = capture->GetRenderer();
  return built;
}

bool CWebcam::Start() {
  if (!capture || !capture->StartCapture()) return false;
  CFrameStore* store = capture->GetRenderer();
  width = store->GetWidth();
  height = store->GetHeight();
  return true;
}

void CWebcam::Stop() {
  renderer = nullptr;
  if (!capture) return;
  capture->Release();
  delete capture;
  capture = nullptr;
}

CWebcam* GetWebcam() { return g_webcam; }

void StartWebcam() {
  if (!g_webcam) g_webcam = new CWebcam();
  if (!g_webcam->Create()) g_cameraError = kCameraErrorNoCamera;
}

void StartWebcamCapture() {
  // Only a graph that was built is started, and only while no camera error is pending.
  if (!g_webcam || !g_webcam->capture || !g_webcam->capture->IsGraphBuilt()) return;
  if (g_cameraError != kCameraErrorNone) return;
  if (!g_webcam->Start()) g_cameraError = kCameraErrorNoCamera;
}

void FreeWebcam() {
  if (!g_webcam) return;
  g_webcam->Stop();
  delete g_webcam;
  g_webcam = nullptr;
}

}  // namespace RZ
