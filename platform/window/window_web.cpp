// The window on a web page (emscripten builds): the page's canvas, its title and icon,
// and the keys pressed while it is open. Every key is consumed, so the browser acts on
// none of them; Esc reaches the window procedure as on the desktop. The page has no
// close button of its own: closing the tab ends everything at once.
#include "platform/window/window.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include "platform/window/native_web.h"

// clang-format off
EM_JS(void, tarvo_window_set_icon, (const unsigned char* data, int size), {
    var text = "";
    for (var i = 0; i < size; ++i) text += String.fromCharCode(HEAPU8[data + i]);
    var link = document.querySelector("link[rel~=icon]");
    if (!link) {
        link = document.createElement("link");
        link.rel = "icon";
        document.head.appendChild(link);
    }
    link.href = "data:image/bmp;base64," + btoa(text);
});

EM_JS(void, tarvo_window_set_cursor, (const char* canvas, int visible), {
    var element = document.querySelector(UTF8ToString(canvas));
    if (element) element.style.cursor = visible ? "" : "none";
});

EM_JS(void, tarvo_window_focus, (const char* canvas), {
    var element = document.querySelector(UTF8ToString(canvas));
    if (element) element.focus();
});
// clang-format on

namespace tarvo::platform {

namespace {

NativeWindow* gOpen = nullptr; // the one window; the cursor belongs to its canvas

// The browser's key codes are the virtual key codes for letters, digits, function keys
// and Esc; codes from 256 up do not occur.
EM_BOOL onKeyDown(int, const EmscriptenKeyboardEvent* event, void* user) {
    auto* native = static_cast<NativeWindow*>(user);
    native->events.push_back({MessageType::KeyDown, event->keyCode, 0});
    return EM_TRUE; // consumed: the page does nothing with it
}

} // namespace

bool openDisplay(DisplayKind, std::string&) {
    return true; // the page is the display
}

void closeDisplay() {}

ScreenMetrics screenMetrics() {
    ScreenMetrics m;
    emscripten_get_screen_size(&m.screenWidth, &m.screenHeight);
    return m;
}

void showCursor(bool visible) {
    if (gOpen) tarvo_window_set_cursor(gOpen->canvas, visible ? 1 : 0);
}

std::unique_ptr<Window> Window::create(const WindowDesc& desc, std::string& error) {
    const WindowShape& shape = desc.shape;
    const char* title = desc.title;
    const std::span<const unsigned char> icon = desc.icon;
    auto native = std::make_unique<NativeWindow>();
    if (emscripten_set_canvas_element_size(native->canvas, shape.clientWidth, shape.clientHeight) !=
        EMSCRIPTEN_RESULT_SUCCESS) {
        error = "the page has no canvas";
        return nullptr;
    }
    emscripten_set_window_title(title);
    if (!icon.empty()) tarvo_window_set_icon(icon.data(), static_cast<int>(icon.size()));
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, native.get(), EM_TRUE,
                                    &onKeyDown);
    gOpen = native.get();
    return std::unique_ptr<Window>(new Window(std::move(native), shape.fullScreen));
}

Window::Window(std::unique_ptr<NativeWindow> native, bool fullScreen)
    : native_(std::move(native)), fullScreen_(fullScreen) {}

Window::~Window() {
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    if (gOpen == native_.get()) gOpen = nullptr;
}

bool Window::peekMessage(Message& message) {
    std::deque<Message>& queue = posted_.empty() ? native_->events : posted_;
    if (queue.empty()) return false;
    message = queue.front();
    queue.pop_front();
    return true;
}

std::int64_t Window::defaultProcedure(const Message&) {
    return 0;
}

void Window::setForeground() {
    tarvo_window_focus(native_->canvas);
}

void Window::show() {}

} // namespace tarvo::platform
