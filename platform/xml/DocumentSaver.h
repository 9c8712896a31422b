// Saves documents one after the other on a thread of their own while the
// caller builds the next: each is made into its file's bytes, written under
// a temporary name, synced and renamed into place (Files.h), as
// DOMDocument::save does. One file is in hand at a time.
#pragma once

#include <exception>
#include <string>
#include <thread>

#include "xml/DOMDocument.h"

namespace menvaro {

class TDocumentSaver {
public:
    TDocumentSaver() = default;
    TDocumentSaver(const TDocumentSaver&) = delete;
    TDocumentSaver& operator=(const TDocumentSaver&) = delete;
    // Waits for the file in hand; its failure goes unheard.
    ~TDocumentSaver();

    // Waits for the file before (raising its failure, as Finish), then starts
    // saving `document` as `path` in `encoding`. The document must be one
    // that no handle of this thread reaches (DOMDocument::detach); its memory
    // goes once its bytes are made, before they are written.
    void Save(DOMDocument document, const std::string& path, TEncoding encoding);
    // Waits until the file in hand is in place. Raises what failed: that file
    // is then not written (an older file of its name stays) and no temporary
    // file of it is left. Does nothing when no file is in hand.
    void Finish();

private:
    std::thread thread_;
    std::exception_ptr failure_;  // written by the thread, read after joining it
};

}  // namespace menvaro
