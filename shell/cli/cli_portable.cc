#include "shell/cli/cli_portable.h"
namespace corvella::cli {
int run_export(Session& s, const ExportCommand&) { return s.fail("later"); }
int run_import(Session& s, const ImportCommand&) { return s.fail("later"); }
int run_restore_backup(Session& s, const RestoreBackupCommand&) { return s.fail("later"); }
}
