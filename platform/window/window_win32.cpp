// The window on Win32: a window class of the demo's own, its window procedure, and full
// screen by switching the display to the window's 1280x720 mode.
#include "platform/window/window.h"

#include <cstring>
#include <vector>

#include "platform/window/native_win32.h"

namespace tarvo::platform {

namespace {

constexpr const char* kClassName = "TarvoEngine";

// Switches the display to width x height (the refresh rate and depth the desktop has);
// false when the adapter has no such mode.
bool enterDisplayMode(int width, int height) {
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = static_cast<DWORD>(width);
    mode.dmPelsHeight = static_cast<DWORD>(height);
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    return ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
}

void leaveDisplayMode(NativeWindow& native) {
    if (!native.displayChanged) return;
    ChangeDisplaySettingsA(nullptr, 0);
    native.displayChanged = false;
}

void push(NativeWindow& native, MessageType type, WPARAM wParam, LPARAM lParam) {
    native.events.push_back(
        {type, static_cast<std::uint64_t>(wParam), static_cast<std::int64_t>(lParam)});
}

// Turns what the demo handles into its messages and answers for it at once where Windows
// wants the answer from the window procedure itself (the screen saver, suspend).
LRESULT CALLBACK windowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* native = reinterpret_cast<NativeWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!native) return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_CLOSE: // the demo ends its loop first and destroys the window itself
        push(*native, MessageType::Close, 0, 0);
        return 0;
    case WM_KEYDOWN:
        push(*native, MessageType::KeyDown, wParam, lParam);
        return 0;
    case WM_SYSCOMMAND: {
        push(*native, MessageType::SysCommand, wParam, lParam);
        const WPARAM command = wParam & 0xFFF0;
        if (command == SC_SCREENSAVE || command == SC_MONITORPOWER) return 0;
        break;
    }
    case WM_POWERBROADCAST:
        push(*native, MessageType::PowerBroadcast, wParam, lParam);
        return wParam == PBT_APMQUERYSUSPEND ? BROADCAST_QUERY_DENY : TRUE;
    case WM_ACTIVATEAPP:
        // Full screen gives the display back while another program is in front (the
        // device reports itself lost meanwhile) and takes it again on return.
        if (!native->fullScreen) break;
        if (wParam) {
            native->displayChanged = enterDisplayMode(native->width, native->height);
            ShowWindow(hwnd, SW_RESTORE);
        } else {
            ShowWindow(hwnd, SW_MINIMIZE);
            leaveDisplayMode(*native);
        }
        return 0;
    case WM_ERASEBKGND: // the picture covers the whole client area
        return 1;
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

bool registerClass() {
    static const bool registered = [] {
        WNDCLASSEXA c{};
        c.cbSize = sizeof c;
        c.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
        c.lpfnWndProc = windowProcedure;
        c.hInstance = GetModuleHandleA(nullptr);
        c.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        c.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        c.lpszClassName = kClassName;
        return RegisterClassExA(&c) != 0;
    }();
    return registered;
}

// An icon from a BMP file's bytes, fully opaque; null when they are not a BMP.
HICON iconFromBmp(std::span<const unsigned char> bmp) {
    BITMAPFILEHEADER file;
    if (bmp.size() < sizeof file + sizeof(BITMAPINFOHEADER)) return nullptr;
    std::memcpy(&file, bmp.data(), sizeof file);
    if (file.bfType != 0x4D42 || file.bfOffBits >= bmp.size()) return nullptr;
    std::vector<unsigned char> info(bmp.begin() + sizeof file, bmp.begin() + file.bfOffBits);
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(info.data());
    const int width = header->biWidth,
              height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    HDC screen = GetDC(nullptr);
    HBITMAP colour =
        CreateDIBitmap(screen, header, CBM_INIT, bmp.data() + file.bfOffBits,
                       reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    // An all-zero AND mask: every pixel shows the colour image.
    std::vector<unsigned char> zeros(static_cast<std::size_t>((width + 15) / 16 * 2 * height));
    HBITMAP mask = CreateBitmap(width, height, 1, 1, zeros.data());
    HICON icon = nullptr;
    if (colour && mask) {
        ICONINFO ii{TRUE, 0, 0, mask, colour};
        icon = CreateIconIndirect(&ii);
    }
    if (colour) DeleteObject(colour);
    if (mask) DeleteObject(mask);
    return icon;
}

} // namespace

bool openDisplay(DisplayKind, std::string&) {
    // The desktop is always there; pixels are pixels whatever the display scale.
    SetProcessDPIAware();
    return true;
}

void closeDisplay() {}

ScreenMetrics screenMetrics() {
    return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
            GetSystemMetrics(SM_CXFIXEDFRAME), GetSystemMetrics(SM_CYFIXEDFRAME),
            GetSystemMetrics(SM_CYCAPTION)};
}

void showCursor(bool visible) {
    ShowCursor(visible ? TRUE : FALSE);
}

std::unique_ptr<Window> Window::create(const WindowDesc& desc, std::string& error) {
    const WindowShape& shape = desc.shape;
    if (!registerClass()) {
        error = "cannot register the window class (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    auto native = std::make_unique<NativeWindow>();
    native->fullScreen = shape.fullScreen;
    native->width = shape.clientWidth;
    native->height = shape.clientHeight;
    DWORD style = WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    DWORD exStyle = 0;
    RECT outer{shape.x, shape.y, shape.x + shape.clientWidth, shape.y + shape.clientHeight};
    if (shape.fullScreen) {
        native->displayChanged = enterDisplayMode(shape.clientWidth, shape.clientHeight);
        style |= WS_POPUP;
        if (shape.topmost) exStyle |= WS_EX_TOPMOST;
    } else {
        if (shape.caption) style |= WS_CAPTION;
        if (shape.systemMenu) style |= WS_SYSMENU;
        if (shape.minimiseBox) style |= WS_MINIMIZEBOX;
        // The decoration around a client area of exactly the picture's size.
        AdjustWindowRectEx(&outer, style, FALSE, exStyle);
        outer.right += shape.x - outer.left;
        outer.bottom += shape.y - outer.top;
        outer.left = shape.x;
        outer.top = shape.y;
    }
    HWND hwnd = CreateWindowExA(exStyle, kClassName, desc.title, style, outer.left, outer.top,
                                outer.right - outer.left, outer.bottom - outer.top, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!hwnd) {
        error = "cannot create the window (error " + std::to_string(GetLastError()) + ")";
        leaveDisplayMode(*native);
        return nullptr;
    }
    native->window = hwnd;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(native.get()));
    if ((native->icon = iconFromBmp(desc.icon))) {
        SendMessageA(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(native->icon));
        SendMessageA(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(native->icon));
    }
    if (!desc.hidden) ShowWindow(hwnd, SW_SHOW);
    const bool fullScreen = shape.fullScreen;
    return std::unique_ptr<Window>(new Window(std::move(native), fullScreen));
}

Window::Window(std::unique_ptr<NativeWindow> native, bool fullScreen)
    : native_(std::move(native)), fullScreen_(fullScreen) {}

Window::~Window() {
    SetWindowLongPtrA(native_->window, GWLP_USERDATA, 0);
    DestroyWindow(native_->window);
    if (native_->icon) DestroyIcon(native_->icon);
    leaveDisplayMode(*native_);
}

bool Window::peekMessage(Message& message) {
    if (!posted_.empty()) {
        message = posted_.front();
        posted_.pop_front();
        return true;
    }
    // Dispatches system messages until the window procedure has made one of the demo's.
    MSG msg;
    while (native_->events.empty() && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            native_->events.push_back({MessageType::Quit, msg.wParam, 0});
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    if (native_->events.empty()) return false;
    message = native_->events.front();
    native_->events.pop_front();
    return true;
}

std::int64_t Window::defaultProcedure(const Message&) {
    // The window procedure has already let Windows handle what the demo leaves to it.
    return 0;
}

void Window::setForeground() {
    SetForegroundWindow(native_->window);
}

void Window::show() {
    ShowWindow(native_->window, SW_SHOW);
    UpdateWindow(native_->window);
}

} // namespace tarvo::platform
