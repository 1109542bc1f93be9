#pragma once

// Leaves the process once everything of ours has been torn down, without the
// static teardown of the libraries. Qt 6.4's PulseAudio engine disconnects
// from the sound server during that teardown without holding its main loop's
// lock, and about one exit in 75 aborts inside libpulse (or crashes); nothing
// of ours needs that teardown, since files and settings are closed before.
namespace ProcessExit {

[[noreturn]] void leave(int p_exitCode);

} // namespace ProcessExit
