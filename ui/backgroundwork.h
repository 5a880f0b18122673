#pragma once

#include <QString>

#include <chrono>
#include <functional>

class QWidget;

// Asked by long work now and then with the share done (0 to 1); false once
// the user cancelled, and the work should then give up.
using WorkProgress = std::function<bool(double done)>;

// How long work may take before its progress dialog shows.
inline constexpr std::chrono::milliseconds ProgressDialogDelay{300};

// Runs `work` on a thread of its own and returns when it has ended,
// raising here what it raised. Meanwhile the event loop goes on, so the
// window repaints; input waits until the work ends, except that once it
// has taken ProgressDialogDelay a modal progress dialog over `parent`
// shows how far it is (as `work` tells its WorkProgress) and offers
// Cancel. `work` must leave alone whatever the window's events touch.
void runInBackground(QWidget* parent, const QString& label,
                     const std::function<void(const WorkProgress&)>& work);
