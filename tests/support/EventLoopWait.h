#pragma once

#include <functional>

// Serves the calling thread's events until the condition holds; false when it still does not once the
// time-out has passed.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000);
