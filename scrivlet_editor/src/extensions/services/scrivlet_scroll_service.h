#pragma once

namespace scrivlet {

// The editor's scroll service (implemented over the positioned list).
class ScrivletScrollService
{
public:
    virtual ~ScrivletScrollService() = default;
    [[nodiscard]] virtual double dy() const = 0;
    [[nodiscard]] virtual double onePageHeight() const = 0;
    [[nodiscard]] virtual double minScrollExtent() const = 0;
    [[nodiscard]] virtual double maxScrollExtent() const = 0;
    virtual void scrollTo(double dy, int durationMs = 0) = 0;
    // Does nothing when the top-level block at `index` is visible; else brings it to the top.
    virtual void jumpTo(int index) = 0;
    virtual void jumpToTop() = 0;
    virtual void jumpToBottom() = 0;
    virtual void enable() = 0;
    virtual void disable() = 0;
};

} // namespace scrivlet
