// The table of the application's own commands, as pages call them.
#pragma once

#include "common/serial_worker.h"
#include "platform/platform.h"
#include "shell/app/autostart.h"
#include "shell/app/quit_flush.h"
#include "shell/bridge/command_table.h"
#include "shell/bridge/events.h"
#include "shell/panel/paste_keys_settings.h"
#include "shell/tray/popover.h"

namespace corvella {

CommandTable make_app_commands(platform::Platform& platform, Events& events, const Autostart& autostart,
                               PopoverControl& popover, const PasteKeySettings& paste_keys, QuitFlush& quit_flush,
                               SerialWorker& paste_worker);

}  // namespace corvella
