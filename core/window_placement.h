#pragma once
// Where the main window opens. The first time, large enough for the largest module window where the
// screen's work area allows it, centred; after that where the user last left it, as vkwin.ini keeps
// it ([MAINWINDOW] LEFT, TOP, WIDTH, HEIGHT, MAXIMIZED), as long as that place is still on a screen.

#include <QRect>
#include <QSize>
#include <optional>

namespace core {

struct WindowPlacement {
    QRect geometry;  // the window's inside, without the frame the window system adds
    bool maximized = false;

    bool operator==(const WindowPlacement&) const = default;
};

// The room the largest module window (Work-Station Information) takes at its full size, frame
// included: the main window's area is made this large where the screen allows.
inline constexpr QSize kModuleWindowRoom{760, 720};

// Room the window system's frame takes around a window (title bar, borders), allowed for when a new
// window is fitted into a work area.
inline constexpr QSize kFrameAllowance{16, 40};

// The placement the main window opens with on a work area `available`: `saved` when at least half of
// it lies in the area, else `wanted` cut down to what fits with its frame, centred.
WindowPlacement openingPlacement(const QRect& available, const QSize& wanted,
                                 const std::optional<WindowPlacement>& saved);

}  // namespace core
