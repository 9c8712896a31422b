/*
 * Saves run as a pipeline of two threads. Save joins the previous writer and starts a new one,
 * which turns the document into a written temporary file and queues it. A single committer thread
 * syncs and renames queued files first in, first out, so files are placed in save order. The mutex
 * guards the queue, the placed paths and the failure record. Finish drains the committer, rethrows
 * the first failure once and resets the numbering.
 */
#include "xml/DocumentSaver.h"

#include <optional>
#include <utility>

namespace menvaro {

// An exception leaving a destructor would end the program, so Finish's rethrow is swallowed here.
TDocumentSaver::~TDocumentSaver() {
    try {
        Finish();
    } catch (...) {
    }
}

// The smallest index wins whatever order failures arrive in: if file 3's write fails first and
// file 2's commit fails later, the record becomes 2. Only call this inside a catch block, so
// current_exception holds the error.
void TDocumentSaver::Failed(std::size_t index) {
    // An earlier file's failure came first in the caller's order.
    if (failedIndex_ != 0 && failedIndex_ < index) return;
    failedIndex_ = index;
    failure_ = std::current_exception();
}

void TDocumentSaver::Write(DOMDocument document, std::string path, TEncoding encoding, std::size_t index) {
    std::optional<TFileReplacement> file;
    try {
        // The bytes are made and the tree goes before the disk is waited for.
        const DOMDocument tree = std::move(document);
        file.emplace(tree.startSave(path, encoding));
    } catch (...) {
        // A failed write never reaches the queue, so nothing of that file is committed.
        const std::lock_guard<std::mutex> lock(mutex_);
        Failed(index);
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        toCommit_.push_back({std::move(*file), index});
    }
    changed_.notify_all();
}

void TDocumentSaver::CommitWritten() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Returns only when the queue is empty and Finish has asked it to stop, so every file
        // queued before Finish is handled.
        changed_.wait(lock, [&] { return !toCommit_.empty() || finishing_; });
        if (toCommit_.empty()) return;
        Written next = std::move(toCommit_.front());
        toCommit_.pop_front();
        // A file saved after one that failed is not put in place: its
        // temporary file goes with it.
        if (failedIndex_ != 0 && failedIndex_ < next.index) continue;
        // The mutex is released during the sync and rename so Write can queue the next file
        // meanwhile; Failed needs it held, hence the separate lock.
        lock.unlock();
        bool placed = false;
        try {
            next.file.Commit();
            placed = true;
        } catch (...) {
            const std::lock_guard<std::mutex> failing(mutex_);
            Failed(next.index);
        }
        lock.lock();
        if (placed) placed_.push_back(next.file.Path());
    }
}

void TDocumentSaver::Save(DOMDocument document, const std::string& path, TEncoding encoding) {
    if (writer_.joinable()) writer_.join();
    bool failed = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        failed = failedIndex_ != 0;
    }
    if (failed) Finish();  // raises it
    if (!committer_.joinable()) committer_ = std::thread([this] { CommitWritten(); });
    // Incrementing saved_ first makes the first index 1, keeping 0 free to mean no failure.
    writer_ = std::thread([this, document = std::move(document), path, encoding, index = ++saved_]() mutable {
        Write(std::move(document), std::move(path), encoding, index);
    });
}

void TDocumentSaver::Finish() {
    if (writer_.joinable()) writer_.join();
    if (committer_.joinable()) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            // finishing_ is set only after the writer is joined, so its file is already queued
            // when the committer is told to stop.
            finishing_ = true;
        }
        changed_.notify_all();
        committer_.join();
    }
    std::exception_ptr failed;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Resetting finishing_ lets a committer started by the next Save wait again; saved_ back
        // to 0 restarts the numbering at 1.
        finishing_ = false;
        failedIndex_ = 0;
        saved_ = 0;
        failed = std::exchange(failure_, nullptr);
    }
    if (failed) std::rethrow_exception(failed);
}

std::vector<std::string> TDocumentSaver::TakeWritten() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(placed_, {});
}

}  // namespace menvaro
