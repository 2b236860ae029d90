#include "link/WorkerThread.h"

WorkerThread::WorkerThread(Function function, void* argument)
    : mRecord(std::make_unique<ThreadRecord>(ThreadRecord{function, argument})) {
    // The entry takes its own copy of the start record, so the thread never reads the
    // object after it has been told to end.
    mThread = std::thread([start = *mRecord]() { start.function(start.argument); });
}

WorkerThread::~WorkerThread() { Join(); }

void WorkerThread::Join() {
    if (mThread.joinable()) mThread.join();
}
