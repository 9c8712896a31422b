#include "xml/DocumentSaver.h"

#include <optional>
#include <utility>

namespace menvaro {

TDocumentSaver::~TDocumentSaver() {
    if (thread_.joinable()) thread_.join();
}

void TDocumentSaver::Save(DOMDocument document, const std::string& path, TEncoding encoding) {
    Finish();
    thread_ = std::thread([this, document = std::move(document), path, encoding]() mutable {
        try {
            std::optional<TFileReplacement> file;
            {
                // The bytes are made and the tree goes before the disk is waited for.
                const DOMDocument tree = std::move(document);
                file.emplace(tree.startSave(path, encoding));
            }
            file->Commit();
        } catch (...) {
            failure_ = std::current_exception();
        }
    });
}

void TDocumentSaver::Finish() {
    if (!thread_.joinable()) return;
    thread_.join();
    if (std::exception_ptr failed = std::exchange(failure_, nullptr)) std::rethrow_exception(failed);
}

}  // namespace menvaro
