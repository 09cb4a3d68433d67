// The library in portable forms: JSON and Markdown export and import, and
// backups of the database file.
#pragma once

#include "store/portable/backups.h"
#include "store/portable/exporting.h"
#include "store/portable/importing.h"
#include "store/portable/library_snapshot.h"
