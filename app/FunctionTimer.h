#pragma once

#include <wx/timer.h>

#include <functional>
#include <utility>

// A timer that calls a function when it fires; for timers that need no
// window id of their own.
class SV_FunctionTimer : public wxTimer
{
public:
    explicit SV_FunctionTimer(std::function<void()> action) : action(std::move(action)) {}
    void Notify() override { action(); }

private:
    std::function<void()> action;
};
