// The single-instance guard: an exclusive flock on "VantrelQim.lock" in $XDG_RUNTIME_DIR (else
// "/tmp/VantrelQim-<uid>.lock"), held until the process ends; the kernel drops it on a crash.
// Only a lock held by another process counts as another instance: a lock file that cannot be
// made at all lets the game start without the guard.
#pragma once

#include <string>

// True when another instance runs (the error beep has sounded and the message was shown).
bool CheckSingleInstance();
// Gives the lock back (end of GameMain).
void ReleaseInstanceLock();
// The lock file's path.
std::string InstanceLockPath();

enum class LockResult { kAcquired, kHeldElsewhere, kUnavailable };
// The lock alone, without the message (tests).
LockResult AcquireInstanceLock(const std::string& path);
