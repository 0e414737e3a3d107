// Balloons of the notification-area icons, shown by the desktop notification service.
#pragma once

#include <string>

namespace plat {

// Shows a notification when a session bus with a notification service is there; nothing otherwise. CP1252 texts.
void ShowBalloon(const std::string& title, const std::string& text);

}  // namespace plat
