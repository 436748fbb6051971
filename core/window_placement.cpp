#include "core/window_placement.h"

namespace core {

WindowPlacement openingPlacement(const QRect& available, const QSize& wanted,
                                 const std::optional<WindowPlacement>& saved) {
    if (saved && saved->geometry.isValid()) {
        // A screen taken away or made smaller since: a place mostly off it would leave the window out
        // of reach.
        const QRect shown = saved->geometry.intersected(available);
        const qint64 area = qint64(saved->geometry.width()) * saved->geometry.height();
        if (2 * qint64(shown.width()) * shown.height() >= area)
            return *saved;
    }
    // The frame is centred; the inside sits in it below the title bar.
    const QSize size = wanted.boundedTo(available.size() - kFrameAllowance);
    QRect frame(QPoint(0, 0), size + kFrameAllowance);
    frame.moveCenter(available.center());
    const int side = kFrameAllowance.width() / 2;
    const QRect geometry(frame.left() + side, frame.top() + kFrameAllowance.height() - side, size.width(),
                         size.height());
    return {geometry, false};
}

}  // namespace core
