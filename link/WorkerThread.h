#pragma once
// A thread that runs one function with one pointer argument, joined at destruction.
// Used for the device link's command thread and the calibration dialog's worker.
#include <memory>
#include <thread>

class WorkerThread {
public:
    using Function = void (*)(void* argument);

    // Starts the thread at once. The platform's default stack is used: a 4 KiB stack is
    // below what Linux threads allow and too small for the log's 1536-unit buffers.
    WorkerThread(Function function, void* argument);
    ~WorkerThread();  // joins when the thread still runs

    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Waits without limit for the function to return. Nothing when no thread runs.
    void Join();
    bool IsRunning() const { return mThread.joinable(); }

private:
    struct ThreadRecord {
        Function function = nullptr;
        void* argument = nullptr;
    };
    std::unique_ptr<ThreadRecord> mRecord;
    std::thread mThread;
};
