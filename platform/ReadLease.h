#pragma once

namespace Platform {

// True when another process has the file of `fd` (open for reading) open
// for writing. Asks for a read lease, which the kernel grants only while no
// one writes the file, and keeps it until the descriptor closes: meanwhile
// a writer's open waits for us. No permission is changed. Where leases are
// not allowed (not the owner, a file system without them) the file counts
// as free.
bool isOpenForWritingElsewhere(int fd);

// Gives up the lease that isOpenForWritingElsewhere took on `fd`, so that a
// writer's open no longer waits for us while we keep the file open.
void releaseReadLease(int fd);

} // namespace Platform
