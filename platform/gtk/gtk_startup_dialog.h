// The dialog that tells the user what stopped start-up.
#pragma once

#include "platform/platform.h"

namespace corvella::platform {

// Runs the dialog modally (its own nested loop) and answers the pressed
// button; closing the window is quit. GTK must be initialised.
StartupChoice run_startup_dialog(const StartupProblem& problem);

}  // namespace corvella::platform
