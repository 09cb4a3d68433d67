// The process-wide quit flag. False until a quit command sets it, just before
// it asks the loop to end; never set back.
#pragma once

#include <atomic>

namespace corvella {

extern std::atomic<bool> FORCE_QUIT;  // NOLINT: the one flag every quit path shares

inline void set_force_quit() { FORCE_QUIT.store(true, std::memory_order_release); }
inline bool force_quit_requested() { return FORCE_QUIT.load(std::memory_order_acquire); }

}  // namespace corvella
