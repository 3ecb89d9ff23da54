#pragma once

#include <utility>

namespace kestrova {

// Runs a step when the scope ends, however it ends: the finally-steps of the handlers
// (re-attaching a change handler, ending a list update).
template <typename Step>
class ScopeExit {
public:
    explicit ScopeExit(Step step) : step_(std::move(step)) {}
    ~ScopeExit() { step_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Step step_;
};

}  // namespace kestrova
