// The offscreen application every widget test runs in, and the message boxes
// it would have shown.
#pragma once

#include "qt/Application.h"

#include <vector>

namespace testing_support {
// Message boxes shown since the last Clear(), in order.
std::vector<TApplication::TMessageBox>& ShownBoxes();
void ClearBoxes();
} // namespace testing_support
