// The capture object: chooses the capture device, negotiates its format, connects it to the frame
// store and runs it. Also the process-wide capture handle and the pending camera error.
//
// The device is the one whose name is stored in the settings value "CAPTURE DEVICE NAME"
// (UTF-16 code units without terminator), else the player's choice through the shell's
// ChooseCaptureDevice (RZ::IShellServices) when there is more than one device, else the first. When the camera cannot
// be used the stored name becomes a single blank, so that the choice is offered again at the next start.
#pragma once

#include <cstdint>
#include <memory>

#include "capture/frame_store.h"
#include "capture/webcam.h"
#include "engine/foundation/small_string.h"
#include "platform/video/capture_backend.h"

namespace RZ {

// The pending camera error, one value for the process.
inline constexpr int32_t kCameraErrorNone = 0;
inline constexpr int32_t kCameraErrorNoCamera = 1;  // "ERR_NO_CAMERA"
inline constexpr int32_t kCameraErrorTaken = 2;     // "ERR_CAMERA_TAKEN"
int32_t GetCameraError();
void SetCameraError(int32_t error);

// Where capture objects get their backend (GStreamer by default; tests install fakes). Null
// restores the default.
using CaptureBackendFactory = std::unique_ptr<qim::video::ICaptureBackend> (*)();
void SetCaptureBackendFactory(CaptureBackendFactory factory);

// The settings value holding the chosen device's name.
inline constexpr const char* kCaptureDeviceNameValue = "CAPTURE DEVICE NAME";

class CWebcamCapture {
 public:
  static constexpr int32_t kMaxDevices = 31;
  // The sizes asked of a camera that is too large or too slow, in ascending order.
  struct Size {
    int32_t width;
    int32_t height;
  };
  static constexpr Size kSizes[4] = {{160, 120}, {176, 144}, {320, 240}, {352, 288}};

  explicit CWebcamCapture(std::unique_ptr<qim::video::ICaptureBackend> backend);
  ~CWebcamCapture();
  CWebcamCapture(const CWebcamCapture&) = delete;
  CWebcamCapture& operator=(const CWebcamCapture&) = delete;

  // The graph up to the frame store; opens no device. False when it cannot be built.
  bool BuildCaptureGraph();
  // Chooses the device, negotiates, connects and runs. False when there is no device or the
  // camera cannot run; true with IsCameraTaken() when the stream could not be connected.
  // Does nothing (false) on a graph that was not built.
  bool StartCapture();
  // Asks the selected device for a smaller size when it is too large or too slow.
  void NegotiateCaptureFormat();
  // Asks config for width x height at 30 frames per second; true only when the device accepts
  // it and reads back exactly that size.
  static bool TrySetFormat(const Size& size, qim::video::IStreamConfig& config);
  // The size walk on its own: what NegotiateCaptureFormat does with the selected device.
  static void NegotiateFormat(qim::video::IStreamConfig& config);
  // Stops the stream, then frees the graph and the frame store. Safe to call twice.
  void Release();

  float GetAverageFps() const;
  int32_t GetFpsSampleCount() const;

  CFrameStore* GetRenderer() const { return m_renderer.get(); }
  bool IsGraphBuilt() const { return m_graphBuilt; }
  bool IsCameraTaken() const { return m_cameraTaken != 0; }
  int32_t GetDeviceCount() const { return m_deviceCount; }
  // Empty for an index outside 0..count-1.
  const CSmallWString& GetDeviceName(int32_t index) const;
  // The device in use; the options screen moves it (it takes effect at the next start).
  int32_t GetChosenDevice() const { return m_chosenDevice; }
  void SetChosenDevice(int32_t index);
  // -1 when no device matched the stored name (and the chooser gave none).
  int32_t GetMatchedDevice() const { return m_matchedDevice; }

 private:
  CSmallWString ReadStoredName() const;
  static void ForgetStoredName();

  std::unique_ptr<qim::video::ICaptureBackend> m_backend;
  std::unique_ptr<CFrameStore> m_renderer;
  bool m_graphBuilt = false;
  uint8_t m_cameraTaken = 0;
  int32_t m_deviceCount = 0;
  CSmallWString m_deviceNames[kMaxDevices + 1];
  int32_t m_chosenDevice = 0;
  int32_t m_matchedDevice = -1;
};

// The capture handle (null while there is none).
CWebcam* GetWebcam();
// Creates the handle and builds the capture graph; on failure the pending camera error := 1.
void StartWebcam();
// Starts the capture on a handle whose graph was built and while no camera error is pending;
// when the start fails, the pending camera error := 1.
void StartWebcamCapture();
// Stops and frees the handle.
void FreeWebcam();

}  // namespace RZ
