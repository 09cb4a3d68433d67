// The table of the application's own commands, as pages call them.
#pragma once

#include "platform/platform.h"
#include "shell/autostart.h"
#include "shell/command_table.h"
#include "shell/events.h"
#include "shell/paste_keys_settings.h"
#include "shell/popover.h"
#include "shell/quit_flush.h"

namespace corvella {

CommandTable make_app_commands(platform::Platform& platform, Events& events, const Autostart& autostart,
                               PopoverControl& popover, const PasteKeySettings& paste_keys, QuitFlush& quit_flush);

}  // namespace corvella
