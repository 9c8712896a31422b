// Saves documents one after the other on threads of their own while the
// caller builds the next: each is made into its file's bytes and written
// under a temporary name, then synced and renamed into place (Files.h), as
// DOMDocument::save does. One document is made into bytes at a time; the
// files written wait for their sync in order, so that the caller does not
// wait for the disk.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/Files.h"
#include "xml/DOMDocument.h"

namespace menvaro {

class TDocumentSaver {
public:
    TDocumentSaver() = default;
    TDocumentSaver(const TDocumentSaver&) = delete;
    TDocumentSaver& operator=(const TDocumentSaver&) = delete;
    // Waits for the files in hand as Finish does; a failure goes unheard.
    ~TDocumentSaver();

    // Waits until the document before is written; when a file before has
    // failed, raises as Finish does and saves nothing. Else starts saving
    // `document` as `path` in `encoding`. The document must be one that no handle of this
    // thread reaches (DOMDocument::detach); its memory goes once its bytes
    // are made, before they are written.
    void Save(DOMDocument document, const std::string& path, TEncoding encoding);
    // Waits until every file in hand is in place. Raises the failure of the
    // first file that failed, once: that file and every one saved after it
    // are then not put in place (an older file of its name stays) and no
    // temporary file of them is left; the next Save starts anew.
    void Finish();
    // The paths put in place since the last call, in the order saved.
    std::vector<std::string> TakeWritten();

private:
    // The thread that makes the bytes of file number `index` and writes them.
    void Write(DOMDocument document, std::string path, TEncoding encoding, std::size_t index);
    // The thread that syncs and renames the written files, in order.
    void CommitWritten();
    // Records the failure of file number `index` (mutex held).
    void Failed(std::size_t index);

    struct Written {
        TFileReplacement file;
        std::size_t index;
    };

    std::thread writer_;
    std::thread committer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Written> toCommit_;
    std::vector<std::string> placed_;
    std::size_t saved_ = 0;             // files given to Save; the caller's thread only
    std::size_t failedIndex_ = 0;       // the first file that failed, 0 for none (numbers start at 1)
    std::exception_ptr failure_;        // its failure
    bool finishing_ = false;
};

}  // namespace menvaro
