// The graphics window: opened with a graphics mode and closed with it.
#include <memory>
#include <string>
#include <vector>

#include "host/window.h"
#include "host/window_sdl.h"
#include "machine/graphics_screen.h"
#include "machine/input.h"
#include "machine/messages.h"
#include "machine/process.h"

using namespace sdl_window;

namespace {

class WindowDisplay : public GraphicsDisplay {
 public:
  explicit WindowDisplay(const WindowSettings& settings) : settings_(settings) {}
  ~WindowDisplay() override { Close(); }

  void ModeOpened() override {
    if (window) return;  // opened again over an open mode
    std::string why, note;
    SpeakUtf8ToX();
    aspect43 = settings_.aspect43;
    int boxW, boxH;
    LargestScreen(false, boxW, boxH);
    if (!WindowOpen(settings_.title, GraphicsWidth(), GraphicsHeight(), boxW, boxH, settings_.scale, true, why, note))
      return TellOffScreen(why);
    if (!note.empty() && !toldSize_) Diagnostic(note);
    toldSize_ = true;  // the window opens at the same size every time
    InputHostOpened();
    PushMouseState();
    rgb_.resize(size_t(GraphicsWidth()) * GraphicsHeight() * 3);
  }
  void ModeClosed() override { Close(); }
  void Present() override {
    if (!window) return;
    RenderGraphicsRgb(rgb_.data());
    WindowShow(rgb_.data());
  }
  void Poll() override { WindowPumpEvents(nullptr); }
  void ProcessEnds() override { Close(); }

 private:
  void Close() {
    if (!window) return;
    WindowClose();
    InputHostClosed();
  }
  // Once a run: without a window the drawing goes on unseen, which would look like nothing.
  void TellOffScreen(const std::string& why) {
    if (toldOffScreen_) return;
    toldOffScreen_ = true;
    if (settings_.screenshot.empty())
      Notice(Format(_("no graphics window: %s; the graphics are drawn off screen, --screenshot=FILE.png saves them "
                      "at the end"),
                    why.c_str()));
    else
      Notice(Format(_("no graphics window: %s; the graphics are drawn off screen and saved to %s at the end"),
                    why.c_str(), settings_.screenshot.c_str()));
  }

  WindowSettings settings_;
  bool toldOffScreen_ = false;
  bool toldSize_ = false;
  std::vector<uint8_t> rgb_;  // the screen in RGB, once the window opened
};

}  // namespace

std::unique_ptr<GraphicsDisplay> MakeWindowDisplay(const WindowSettings& settings) {
  return std::make_unique<WindowDisplay>(settings);
}
