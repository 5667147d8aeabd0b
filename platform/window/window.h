#pragma once
// The one top-level window and its message queue.
//
// Messages keep the shape the demo's window procedure expects: posted messages and
// messages made from system events come out of one queue, posted ones first.
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>

namespace tarvo::platform {

struct NativeWindow; // the backend's own window record

enum class MessageType : std::uint32_t {
    Null = 0x0000,
    Close = 0x0010,
    Quit = 0x0012,
    KeyDown = 0x0100,
    SysCommand = 0x0112,
    PowerBroadcast = 0x0218,
    Other = 0xFFFF, // anything else the window system reports (mouse, focus, ...)
};

// Virtual key codes and system commands carried in wParam.
inline constexpr std::uint32_t kKeyEscape = 0x1B;
inline constexpr std::uint32_t kCommandScreenSave = 0xF140;
inline constexpr std::uint32_t kCommandMonitorPower = 0xF170;

struct Message {
    MessageType type = MessageType::Null;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
};

// Sizes of the screen and of the window decoration, in pixels.
struct ScreenMetrics {
    int screenWidth = 0;
    int screenHeight = 0;
    int fixedFrameWidth = 0;
    int fixedFrameHeight = 0;
    int captionHeight = 0;
};

// Where and how the window is made.
struct WindowShape {
    bool fullScreen = false;
    int x = 0, y = 0;                           // outer top-left corner
    int width = 0, height = 0;                  // outer size
    int clientWidth = 1280, clientHeight = 720; // the picture
    bool caption = false, systemMenu = false, minimiseBox = false;
    bool topmost = false;
};

// Full screen: a topmost 1280x720 popup at the origin. Windowed: a caption with close
// and minimise buttons, placed at the corner of a 1280x720 rectangle centred on the screen.
WindowShape windowShape(bool fullScreen, const ScreenMetrics& metrics);

// Which displays will do.
enum class DisplayKind {
    Visible,   // one someone can see: video drivers that show nothing count as none
    Any,       // whatever video driver there is, an off-screen one included
    Offscreen, // always off screen, whatever display there is (captures)
};

// Starts the video subsystem; false and a reason when no display of `kind` can be opened.
bool openDisplay(DisplayKind kind, std::string& error);
void closeDisplay();

// The current screen size. The decoration belongs to the window manager and is not
// known before a window exists, so the frame and caption sizes are reported as 0.
ScreenMetrics screenMetrics();

void showCursor(bool visible);

// What a window is made from.
struct WindowDesc {
    WindowShape shape;
    const char* title = "";
    std::span<const unsigned char> icon = {}; // a BMP image; empty: no icon
    bool hidden = false;                      // never shown: off-screen rendering
};

class Window {
  public:
    static std::unique_ptr<Window> create(const WindowDesc& desc, std::string& error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Removes the next message into `message`; false (and `message` untouched) when none.
    bool peekMessage(Message& message);
    void postMessage(const Message& message);

    // What the window system does with a message the demo does not handle itself.
    std::int64_t defaultProcedure(const Message& message);

    void setForeground();
    void show();

    bool fullScreen() const { return fullScreen_; }

    // For the other backends in platform/ only.
    const NativeWindow& native() const { return *native_; }

  private:
    Window(std::unique_ptr<NativeWindow> native, bool fullScreen);

    std::unique_ptr<NativeWindow> native_;
    bool fullScreen_;
    std::deque<Message> posted_;
};

} // namespace tarvo::platform
