#pragma once

namespace Platform {

// True when another process has the file of `fd` (open for reading) open
// for writing. Asks for a read lease, which the kernel grants only while no
// one writes the file, and keeps it until the descriptor closes: meanwhile
// a writer's open waits for us. No permission is changed. Where leases are
// not allowed (not the owner, a file system without them) the processes
// whose open files the user may see (/proc/*/fd and fdinfo) are looked
// through instead; a writer hidden from the user (another user's process,
// hidepid) is then not found, and the file counts as free.
bool isOpenForWritingElsewhere(int fd);

// Gives up the lease that isOpenForWritingElsewhere took on `fd`, so that a
// writer's open no longer waits for us while we keep the file open.
void releaseReadLease(int fd);

} // namespace Platform
