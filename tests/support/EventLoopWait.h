#pragma once

#include <functional>

// Serves the calling thread's events until the condition holds; false when it still does not once the
// time-out has passed. Between events the thread sleeps, looking at the condition again at least every
// `pollMs`: a condition that starts a program or signals one wants a longer pause than the default.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000, int pollMs = 20);
